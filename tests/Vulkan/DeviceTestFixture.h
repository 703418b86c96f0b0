#pragma once
// The headless device that the Vulkan device tests run on: lavapipe with the
// validation layer on, a platform restored on it reading the built shaders,
// and a context recording into the device's command buffer. A test fails if
// the layer said anything by the time the platform is invalidated.
#include "Platform/Vulkan/RenderPlatform.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vanto::test
{
	// The data folder: VANTO_TEST_DATA when set, else the repository's.
	inline std::string DataDir()
	{
		const char *env = std::getenv("VANTO_TEST_DATA");
		return env && *env ? env : VANTO_DATA_DIR;
	}

	class DeviceTest : public ::testing::Test
	{
	protected:
		// Fixtures that add their own set-up call this first and stop on a
		// fatal failure (ASSERT_NO_FATAL_FAILURE), as nothing works without
		// the device.
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
			context.frameNumber = 1;
		}

		// Fixtures that own device objects release them before calling this.
		void TearDown() override
		{
			platform.InvalidateDeviceObjects();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		// The named effect of the built shaders: call it inside
		// ASSERT_NO_FATAL_FAILURE, as a test cannot go on without it.
		void LoadEffect(std::unique_ptr<crossplatform::Effect> &effect, const char *name)
		{
			effect.reset(platform.CreateEffect(name));
			ASSERT_NE(effect, nullptr) << name;
		}

		// The effect "debug" with its constants linked, to draw textures with.
		void MakeDebugEffect(std::unique_ptr<crossplatform::Effect> &debug,
							 crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants)
		{
			ASSERT_NO_FATAL_FAILURE(LoadEffect(debug, "debug"));
			constants.RestoreDeviceObjects(&platform);
			constants.LinkToEffect(debug.get(), "DebugConstants");
		}

		vulkan::HeadlessDevice device{true};
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
	};

	// Device tests that draw with the platform's own debug effect.
	class DebugEffectDeviceTest : public DeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
			ASSERT_NE(platform.GetDebugEffect(), nullptr);
		}
	};
}
