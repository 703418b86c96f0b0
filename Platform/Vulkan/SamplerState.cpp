#include "Platform/Vulkan/SamplerState.h"
#include "Platform/Vulkan/Conversions.h"
#include "Platform/Vulkan/DestroyAndNull.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"

namespace vanto::vulkan
{
	SamplerState::SamplerState(RenderPlatform *platform, const crossplatform::SamplerStateDesc &d) : vulkanPlatform(platform), desc(d)
	{
		renderPlatform = platform;
		default_slot = d.slot;
		Create();
	}

	void SamplerState::Create()
	{
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		device = vulkanPlatform->GetDevice();
		VkSamplerCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
		info.magFilter = ToVulkanFilter(int(desc.filtering));
		info.minFilter = ToVulkanFilter(int(desc.filtering));
		info.mipmapMode = ToVulkanMipmapMode(int(desc.filtering));
		info.addressModeU = ToVulkanAddressMode(int(desc.addressU));
		info.addressModeV = ToVulkanAddressMode(int(desc.addressV));
		info.addressModeW = ToVulkanAddressMode(int(desc.addressW));
		info.maxLod = VK_LOD_CLAMP_NONE;
		info.compareOp = VK_COMPARE_OP_NEVER;
		info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
		VkResult result = vkCreateSampler(device, &info, nullptr, &mSampler);
		V_CHECK(result);
		if (result != VK_SUCCESS)
			mSampler = VK_NULL_HANDLE;
	}

	void *SamplerState::AsVulkanSampler()
	{
		if (!mSampler)
			Create();
		return mSampler ? &mSampler : nullptr;
	}

	SamplerState::~SamplerState()
	{
		InvalidateDeviceObjects();
	}

	void SamplerState::InvalidateDeviceObjects()
	{
		// The frame being recorded and those in flight may still sample with
		// it (a renderer makes its samplers again when it is restored): it goes
		// when the frame ring comes round. Once the platform has let go of the
		// device it has no frames left to wait for.
		if (mSampler && vulkanPlatform && vulkanPlatform->GetDevice())
			vulkanPlatform->Retire(mSampler);
		else
			DestroyAndNull(device, mSampler, vkDestroySampler);
		mSampler = VK_NULL_HANDLE;
		device = VK_NULL_HANDLE;
	}
}
