/*
 * Turns a file's bytes into a TextureImage, picking the DDS reader or the general image decoder by
 * name, not by content; false means failure.
 */
#include "Platform/Direct3D12/TextureImage.h"
#include "Platform/Direct3D12/DdsFile.h"
#include "Platform/Direct3D12/ImageDecoder.h"

namespace vanto::dx12
{
	namespace
	{
		bool DecodeDds(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
		{
			DdsImage dds;
			if (!ReadDdsFile(bytes, size, dds, problem))
				return false;
			// Assigns just the ImageShape part; the pixels need the separate copy below.
			static_cast<ImageShape &>(image) = dds;
			image.pixels.assign(dds.pixels, dds.pixels + dds.slicePitch);
			return true;
		}
	}

	bool DecodeTextureImage(const std::string &name, const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
	{
		// Reset before any check, so a reused image keeps nothing from an earlier decode, even
		// when bytes is null.
		image = TextureImage();
		if (!bytes)
		{
			problem = "the file has no contents";
			return false;
		}
		// The extension as written: ".DDS" is left to the image decoder.
		return name.find(".dds") != std::string::npos ? DecodeDds(bytes, size, image, problem) : DecodeImage(bytes, size, image, problem);
	}
}
