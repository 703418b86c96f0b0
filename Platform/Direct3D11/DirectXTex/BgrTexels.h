#pragma once
// The texels of an image as 24-bit BGR, the pixels a saved PNG holds: alpha
// dropped, grey formats repeated in all three channels, float and 16-bit
// channels clamped to 0..1 and rounded to 8 bits. sRGB formats keep their
// stored bytes.
#include "Platform/Direct3D11/DirectXTex/DirectXTex.h"

#include <string>
#include <vector>

namespace vanto::dx11::directxtex
{
	// Whether ToBgr24 reads this format.
	bool HasBgr24Form(DXGI_FORMAT format);

	// Rows of width * 3 bytes, top first; false with the reason for a format
	// it does not read or an image without texels.
	bool ToBgr24(const Image &image, std::vector<uint8_t> &bgr, std::string &problem);
}
