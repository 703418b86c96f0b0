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
		RenderPlatform *vulkanPlatform = nullptr;
		VkSampler mSampler = VK_NULL_HANDLE;
	};
}
