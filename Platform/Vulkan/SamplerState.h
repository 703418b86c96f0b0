#pragma once
// A sampler state as a Vulkan sampler.
#include "Platform/CrossPlatform/SamplerState.h"

#include <vulkan/vulkan.h>

namespace vanto::vulkan
{
	class RenderPlatform;

	class SamplerState : public crossplatform::SamplerState
	{
	public:
		SamplerState(RenderPlatform *platform, const crossplatform::SamplerStateDesc &desc);
		~SamplerState() override;
		void InvalidateDeviceObjects() override;
		// Made again on first use after the device was invalidated and restored.
		void *AsVulkanSampler() override;

	private:
		void Create();

		RenderPlatform *vulkanPlatform = nullptr;
		crossplatform::SamplerStateDesc desc;
		// The device itself, not the platform: the platform's base deletes its
		// sampler states after the Vulkan part of the platform is gone.
		VkDevice device = VK_NULL_HANDLE;
		VkSampler mSampler = VK_NULL_HANDLE;
	};
}
