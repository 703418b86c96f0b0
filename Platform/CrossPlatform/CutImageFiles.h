#pragma once
// Image files whose texels end before their header says: stb_image reads
// past the end of a TGA, BMP or binary PGM/PPM file as zeros and reports a
// whole image. Each format's data is measured here from its header alone.
#include <cstddef>
#include <cstdint>

namespace vanto::crossplatform
{
	// The name of the format ("TGA", "BMP", "PNM") when the bytes are a file
	// of it whose texels end early; null for a whole file, another format, or
	// a header the decoder refuses on its own.
	const char *CutImageFormat(const uint8_t *bytes, size_t size);
}
