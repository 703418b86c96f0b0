#include "Platform/Direct3D12/TextureImage.h"
#include "Platform/Direct3D12/DdsFile.h"

#include <climits>
#include <cstring>

#include "Platform/CrossPlatform/StbImageDecoder.h"

namespace vanto::dx12
{
	namespace
	{
		bool DecodeDds(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
		{
			DdsImage dds;
			if (!ReadDdsFile(bytes, size, dds, problem))
				return false;
			image.width = dds.width;
			image.height = dds.height;
			image.format = dds.format;
			image.rowPitch = dds.rowPitch;
			image.rowCount = dds.rowCount;
			image.pixels.assign(dds.pixels, dds.pixels + dds.slicePitch);
			return true;
		}

		bool DecodeOther(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
		{
			if (size == 0 || size > size_t(INT_MAX))
			{
				problem = "the file is empty or too large";
				return false;
			}
			int w = 0, h = 0, channels = 0;
			// The header first: a small file must not make the decoder allocate
			// more than the device could hold as one texture.
			if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels))
			{
				problem = stbi_failure_reason();
				return false;
			}
			if (w <= 0 || h <= 0 || w > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION || h > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION)
			{
				problem = "the image is " + std::to_string(w) + "x" + std::to_string(h) + ", beyond the device's limits";
				return false;
			}
			stbi_uc *texels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
			if (!texels)
			{
				problem = stbi_failure_reason();
				return false;
			}
			image.width = uint32_t(w);
			image.height = uint32_t(h);
			image.format = DXGI_FORMAT_R8G8B8A8_UNORM;
			image.rowPitch = size_t(w) * 4;
			image.rowCount = uint32_t(h);
			image.pixels.assign(texels, texels + image.rowPitch * size_t(h));
			stbi_image_free(texels);
			return true;
		}
	}

	bool DecodeTextureImage(const std::string &name, const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
	{
		image = TextureImage();
		if (!bytes)
		{
			problem = "the file has no contents";
			return false;
		}
		// The extension as written: ".DDS" is left to the image decoder.
		return name.find(".dds") != std::string::npos ? DecodeDds(bytes, size, image, problem) : DecodeOther(bytes, size, image, problem);
	}
}
