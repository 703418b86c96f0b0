#pragma once
// The size, format and rows of a texture file's top image, as the DDS reader
// and the image decoders give it.
#include "Platform/Direct3D12/D3D12Api.h"

#include <cstddef>
#include <cstdint>

namespace vanto::dx12
{
	struct ImageShape
	{
		uint32_t width = 0;
		uint32_t height = 0;
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
		size_t rowPitch = 0;
		uint32_t rowCount = 0; // rows of texels, or of 4 by 4 blocks
	};

	// Tightly packed 8-bit RGBA rows, as the image decoders give them.
	inline ImageShape Rgba8Shape(uint32_t width, uint32_t height) { return {width, height, DXGI_FORMAT_R8G8B8A8_UNORM, size_t(width) * 4, height}; }
}
