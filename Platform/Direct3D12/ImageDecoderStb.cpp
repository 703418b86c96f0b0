// The stand-in for the Windows Imaging Component outside the Windows build.
#include "Platform/Direct3D12/ImageDecoder.h"

#include <algorithm>
#include <climits>

#include "Platform/CrossPlatform/StbImageDecoder.h"

namespace vanto::dx12
{
	bool DecodeImage(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
	{
		if (!bytes || size == 0 || size > size_t(INT_MAX))
		{
			problem = "the file is empty or too large";
			return false;
		}
		int w = 0, h = 0, channels = 0;
		// The header first: a small file must not make the decoder allocate
		// more than the device could hold as one texture.
		if (!crossplatform::StbImage::Info(bytes, int(size), &w, &h, &channels))
		{
			problem = crossplatform::StbImage::FailureReason();
			return false;
		}
		problem = ImageSizeProblem(uint64_t(std::max(w, 0)), uint64_t(std::max(h, 0)));
		if (!problem.empty())
			return false;
		uint8_t *texels = crossplatform::StbImage::Load(bytes, int(size), &w, &h, &channels, 4);
		if (!texels)
		{
			problem = crossplatform::StbImage::FailureReason();
			return false;
		}
		static_cast<ImageShape &>(image) = Rgba8Shape(uint32_t(w), uint32_t(h));
		image.pixels.assign(texels, texels + image.rowPitch * size_t(h));
		crossplatform::StbImage::Free(texels);
		return true;
	}
}
