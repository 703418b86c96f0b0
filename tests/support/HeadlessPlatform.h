#pragma once
// A headless device (lavapipe where there is no GPU) with a render platform
// restored on it, reading the built shaders, and a context recording into the
// device's command buffer: what the Vulkan benchmarks stand on. Everything is
// left unrestored when the device could not be made; IsValid says so.
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::test
{
	struct HeadlessPlatform
	{
		// texturePath: a folder of shipped textures the platform searches, or null.
		explicit HeadlessPlatform(bool validation = false, const char *texturePath = nullptr) : device(validation)
		{
			if (!device.IsValid())
				return;
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			if (texturePath)
				platform.PushTexturePath(texturePath);
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
		}
		// Whoever derives invalidates its own device objects in its destructor,
		// which runs before this one.
		~HeadlessPlatform()
		{
			if (device.IsValid())
				platform.InvalidateDeviceObjects();
		}
		HeadlessPlatform(const HeadlessPlatform &) = delete;
		HeadlessPlatform &operator=(const HeadlessPlatform &) = delete;

		bool IsValid() const { return device.IsValid(); }

		vulkan::HeadlessDevice device;
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
	};
}
