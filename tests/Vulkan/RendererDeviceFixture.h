#pragma once
// Shared by the renderer tests on lavapipe: a headless device with
// validation, a restored Vulkan platform reading the built effects, and
// read-back and PNG helpers for checking rendered pixels.
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/DeviceContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vanto::test
{
	// Writes 8-bit RGBA pixels as a PNG of that name in the test program's
	// folder (the build's tests folder); false on failure.
	bool WritePng(const std::string &name, int width, int height, const std::vector<unsigned char> &rgba);

	inline std::string DataDir()
	{
		const char *env = std::getenv("VANTO_TEST_DATA");
		return env && *env ? env : VANTO_DATA_DIR;
	}

	class RendererDeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			// The platform's own text renderer finds the shipped font here.
			platform.PushTexturePath((DataDir() + "/Textures").c_str());
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
			context.frameNumber = 1;
		}

		void TearDown() override
		{
			platform.InvalidateDeviceObjects();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		// Layer 0, mip 0 of a 2D texture, bytesPerTexel bytes a texel.
		std::vector<unsigned char> Read(crossplatform::Texture *t, int bytesPerTexel = 4, int layer = 0)
		{
			auto *v = static_cast<vulkan::Texture *>(t);
			return device.ReadImage(v->GetImage(), v->GetLayout(layer, 0), v->GetLayout(layer, 0), uint32_t(t->GetWidth()),
									uint32_t(t->GetLength()), uint32_t(bytesPerTexel), uint32_t(layer));
		}

		vulkan::HeadlessDevice device{true};
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
	};
}
