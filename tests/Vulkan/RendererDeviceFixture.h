#pragma once
// Shared by the renderer tests on lavapipe: the device test's platform, which
// also finds the shipped textures, and read-back and PNG helpers for checking
// rendered pixels.
#include "DeviceTestFixture.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vanto::test
{
	// Writes 8-bit RGBA pixels as a PNG of that name in the test program's
	// folder (the build's tests folder); false on failure.
	bool WritePng(const std::string &name, int width, int height, const std::vector<unsigned char> &rgba);
	// The value of IEEE binary16 bits (subnormals, infinities and NaN included).
	float HalfBitsToFloat(uint16_t bits);
	// RGBA16F texels read back as bytes, as floats.
	std::vector<crossplatform::vec4> HalfTexels(const std::vector<unsigned char> &bytes);

	class RendererDeviceTest : public DeviceTest
	{
	protected:
		// The platform's own text renderer finds the shipped font here when
		// SetUp restores it.
		RendererDeviceTest() { platform.PushTexturePath((DataDir() + "/Textures").c_str()); }

		// Mip 0 of one layer of a 2D texture, bytesPerTexel bytes a texel.
		std::vector<unsigned char> Read(crossplatform::Texture *t, int bytesPerTexel = 4, int layer = 0)
		{
			const int size = crossplatform::GetBytesPerPixel(t->GetFormat()); // 0 for packed formats
			EXPECT_TRUE(size == 0 || size == bytesPerTexel) << t->GetName();
			return device.ReadTexture(t, {layer});
		}

		// A host's reversed depth of the given size: far (0) everywhere but the
		// right half, a quad the distance in front of the view's camera.
		std::unique_ptr<crossplatform::Texture> RightHalfNearDepth(int width, int height, float distance)
		{
			const float nearDepth = crossplatform::GetDepthFromDistance(distance, context.viewStruct.proj);
			std::vector<float> texels(size_t(width) * height, 0.0f);
			for (int y = 0; y < height; y++)
				for (int x = width / 2; x < width; x++)
					texels[size_t(y) * width + size_t(x)] = nearDepth;
			std::unique_ptr<crossplatform::Texture> depth(platform.CreateTexture("host depth"));
			depth->ensureTexture2DSizeAndFormat(&platform, width, height, crossplatform::PixelFormat::D_32_FLOAT, false, false, true);
			device.Begin();
			depth->setTexels(context, texels.data(), 0, width * height);
			EXPECT_TRUE(device.SubmitAndWait());
			return depth;
		}

		// Uploads RGBA8 volumes of the given size into the textures the cloud
		// renderer's mix reads next: the ring's current slot, then the ones after.
		void UploadRingVolumes(clouds::BaseCloudRenderer &renderer, std::initializer_list<const std::vector<uint8_t> *> volumes,
							   int width, int length, int height)
		{
			int i = 0;
			for (const std::vector<uint8_t> *volume : volumes)
			{
				crossplatform::Texture *t = renderer.GetRingTexture((renderer.GetTextureCycle() + i++) % 3);
				t->ensureTexture3DSizeAndFormat(&platform, width, length, height, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);
				t->setTexels(context, volume->data(), 0, width * length * height);
			}
		}
	};
}
