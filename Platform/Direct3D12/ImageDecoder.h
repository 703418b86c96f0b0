#pragma once
// The decoder of texture files that are not DDS: the Windows Imaging Component
// in the Windows build, a stand-in over stb_image elsewhere. Either gives the
// first frame as 8-bit RGBA, rows tightly packed.
#include "Platform/Direct3D12/TextureImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vanto::dx12
{
	// False, with the reason in problem, for bytes that do not decode or an
	// image beyond the device's 2D limit, which is checked before any texel is
	// decoded.
	bool DecodeImage(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem);

	// Empty when a 2D texture of this size fits the device, else the reason.
	inline std::string ImageSizeProblem(uint64_t width, uint64_t height)
	{
		if (width > 0 && height > 0 && width <= D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION && height <= D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION)
			return {};
		return "the image is " + std::to_string(width) + "x" + std::to_string(height) + ", beyond the device's limits";
	}
}
