#pragma once
// The top image of a texture file, decoded: files whose name contains ".dds"
// through our DDS reader, all others through the image decoder (ImageDecoder.h:
// 8-bit RGBA from PNG and the other formats the Windows Imaging Component, or
// its stand-in, reads).
#include "Platform/Direct3D12/D3D12Api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx12
{
	struct TextureImage
	{
		uint32_t width = 0;
		uint32_t height = 0;
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
		size_t rowPitch = 0;
		uint32_t rowCount = 0; // rows of texels, or of 4 by 4 blocks
		std::vector<uint8_t> pixels;
	};

	// False, with the reason in problem, for bytes that do not decode or
	// describe an image beyond the device's 2D limit.
	bool DecodeTextureImage(const std::string &name, const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem);
}
