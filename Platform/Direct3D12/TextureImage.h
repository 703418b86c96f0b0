#pragma once
// The top image of a texture file, decoded: files whose name contains ".dds"
// through our DDS reader, all others through the image decoder (ImageDecoder.h:
// 8-bit RGBA from PNG and the other formats the Windows Imaging Component, or
// its stand-in, reads).
#include "Platform/Direct3D12/ImageShape.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx12
{
	struct TextureImage : ImageShape
	{
		std::vector<uint8_t> pixels;
	};

	// False, with the reason in problem, for bytes that do not decode or
	// describe an image beyond the device's 2D limit.
	bool DecodeTextureImage(const std::string &name, const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem);
}
