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
		void *AsVulkanSampler() override { return mSampler ? &mSampler : nullptr; }

	private:
		// The device itself, not the platform: the platform's base deletes its
		// sampler states after the Vulkan part of the platform is gone.
		VkDevice device = VK_NULL_HANDLE;
		VkSampler mSampler = VK_NULL_HANDLE;
	};
}
