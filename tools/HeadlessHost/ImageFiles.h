#pragma once
// What hosts and device tests do with the pictures they read back: half
// floats to floats, radiance tone-mapped to 8-bit sRGB, and 8-bit RGBA to a
// PNG file.
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	float HalfBitsToFloat(uint16_t bits);
	// RGBA16F texels as bytes (as an image copy writes them) to floats.
	std::vector<float> HalfTexelsToFloats(const std::vector<unsigned char> &bytes);
	// Writes width x height RGBA texels as a PNG; false with the reason when
	// the texels are too few or any byte did not reach the file (a full
	// disk, /dev/full, a folder in the way).
	bool WritePngFile(const std::string &path, int width, int height, const std::vector<unsigned char> &rgba, std::string &error);
	// Tone-maps RGBA float radiance to 8-bit sRGB: exposure, a filmic
	// shoulder, then the sRGB curve; alpha becomes opaque.
	std::vector<unsigned char> ToneMap(const std::vector<float> &rgba, float exposure);
	// An exposure that puts the picture's mean log luminance near mid-grey,
	// adapting only partly so that night stays dark and noon is not dimmed to grey.
	float ChooseExposure(const std::vector<float> &rgba);
	// How many distinct 8-bit colours a picture holds.
	size_t CountColours(const std::vector<unsigned char> &rgba);
}
