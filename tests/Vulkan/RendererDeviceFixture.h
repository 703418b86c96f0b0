#pragma once
// Shared by the renderer tests on lavapipe: the device test's platform, which
// also finds the shipped textures, and read-back and PNG helpers for checking
// rendered pixels.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::test
{
	// Writes 8-bit RGBA pixels as a PNG of that name in the test program's
	// folder (the build's tests folder); false on failure.
	bool WritePng(const std::string &name, int width, int height, const std::vector<unsigned char> &rgba);
	// The value of IEEE binary16 bits (subnormals, infinities and NaN included).
	float HalfBitsToFloat(uint16_t bits);

	class RendererDeviceTest : public DeviceTest
	{
	protected:
		// The platform's own text renderer finds the shipped font here when
		// SetUp restores it.
		RendererDeviceTest() { platform.PushTexturePath((DataDir() + "/Textures").c_str()); }

		// Layer 0, mip 0 of a 2D texture, bytesPerTexel bytes a texel.
		std::vector<unsigned char> Read(crossplatform::Texture *t, int bytesPerTexel = 4, int layer = 0)
		{
			auto *v = static_cast<vulkan::Texture *>(t);
			return device.ReadImage(v->GetImage(), v->GetLayout(layer, 0), v->GetLayout(layer, 0), uint32_t(t->GetWidth()),
									uint32_t(t->GetLength()), uint32_t(bytesPerTexel), uint32_t(layer));
		}
	};
}
