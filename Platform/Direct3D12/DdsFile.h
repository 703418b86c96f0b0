#pragma once
// A reader of DirectDraw Surface files: the header, the optional DX10
// extension and the placement of the first image. It owns no memory: the
// image points into the caller's bytes. Everything in a file is outside
// input, so every field is checked before it is used and sizes are worked
// out without overflow.
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/ImageShape.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vanto::dx12
{
	// The largest texture a file may describe: the device's limits.
	struct DdsLimits
	{
		uint32_t maxSize = D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION;
		uint32_t maxDepth = D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
		uint32_t maxArraySize = D3D12_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
	};

	// The shape is that of the first image (mip 0, item 0, slice 0).
	struct DdsImage : ImageShape
	{
		uint32_t depth = 1;
		uint32_t arraySize = 1; // times 6 for a cubemap: the number of 2D images of each mip
		uint32_t mipCount = 1;
		bool cubemap = false;
		// The first image within the file's bytes.
		const uint8_t *pixels = nullptr;
		size_t slicePitch = 0;
	};

	// Bytes of one texel, or of one 4 by 4 block of a block-compressed format,
	// for the formats the reader takes; 0 for any other.
	uint32_t DdsFormatBytes(DXGI_FORMAT format, bool *blockCompressed = nullptr);

	// Reads the file's bytes. False, with the reason in problem, for a file
	// that is not a DDS file, is truncated, describes a texture beyond the
	// limits, or is of a format the reader does not take.
	bool ReadDdsFile(const uint8_t *bytes, size_t size, DdsImage &image, std::string &problem, const DdsLimits &limits = {});
}
