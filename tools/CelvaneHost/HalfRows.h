#pragma once
// A read-back copy of an RGBA16F target as float texels, from mapped memory
// whose rows lie rowPitch bytes apart (Direct3D pads them).
#include "tools/HeadlessHost/ImageFiles.h"

#include <cstring>
#include <vector>

namespace vanto::host
{
	inline std::vector<float> HalfRowsToFloats(const void *mapped, size_t rowPitch, int width, int height)
	{
		constexpr size_t kTexelBytes = 8;
		const size_t row = size_t(width) * kTexelBytes;
		std::vector<unsigned char> bytes(row * size_t(height));
		for (int y = 0; y < height; ++y)
			std::memcpy(bytes.data() + size_t(y) * row, static_cast<const unsigned char *>(mapped) + size_t(y) * rowPitch, row);
		return vulkan::HalfTexelsToFloats(bytes);
	}
}
