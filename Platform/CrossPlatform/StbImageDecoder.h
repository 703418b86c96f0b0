#pragma once
// The image decoder (stb_image, from memory only) of the back ends that read
// image files without the system's codecs. It is compiled once, in
// StbImageDecoder.cpp with internal linkage, so that the copies of several
// libraries in one process never clash; these are its only ways in.
#include <cstdint>

namespace vanto::crossplatform
{
	namespace StbImage
	{
		// The size and channel count from the header alone, without decoding.
		bool Info(const uint8_t *bytes, int size, int *width, int *height, int *channels);
		// Texels of wantedChannels 8-bit (Load) or float (LoadFloat) channels,
		// or null; freed with Free. A PNG whose chunks that decide the texels
		// fail their CRC check is refused.
		uint8_t *Load(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels);
		float *LoadFloat(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels);
		void Free(void *texels);
		// Why the last call on this thread failed.
		const char *FailureReason();
	}
}
