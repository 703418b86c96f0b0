// The Windows Imaging Component decodes the files that are not DDS in the
// Windows build (the codec both Direct3D back ends share).
#include "Platform/Direct3D12/ImageDecoder.h"
#include "Platform/Wic/WicCodec.h"

namespace vanto::dx12
{
	bool DecodeImage(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
	{
		wic::DecodedImage decoded;
		if (!wic::DecodeImage(bytes, size, D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION, decoded, problem))
			return false;
		static_cast<ImageShape &>(image) = Rgba8Shape(decoded.width, decoded.height);
		image.pixels = std::move(decoded.rgba);
		return true;
	}
}
