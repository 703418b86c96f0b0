#pragma once
// What hosts and device tests do with the pictures they read back: half
// floats to floats, and 8-bit RGBA to a PNG file.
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
}
