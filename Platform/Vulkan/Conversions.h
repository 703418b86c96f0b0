#pragma once
// Translations of the engine's cross-platform codes into Vulkan values, in one
// place. Arguments are the engine's numeric codes (the values that effect
// files and state descriptions carry), so typed enumerations convert with int().
#include "Platform/CrossPlatform/PixelFormat.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace vanto::vulkan
{
	// Bytes and channels per texel of uploaded texel data; 0 for formats
	// without sizes. (Pixel formats translate with crossplatform::ToVulkanFormat.)
	int FormatByteSize(crossplatform::PixelFormat pixelFormat);
	int FormatChannelCount(crossplatform::PixelFormat pixelFormat);

	VkPrimitiveTopology ToVulkanTopology(int topology);
	VkCullModeFlags ToVulkanCullMode(int cullFaceMode);
	VkPolygonMode ToVulkanPolygonMode(int polygonMode);
	VkCompareOp ToVulkanCompareOp(int depthComparison);
	VkBlendFactor ToVulkanBlendFactor(int blendOption);
	VkBlendOp ToVulkanBlendOp(int blendOperation);
	VkFilter ToVulkanFilter(int filtering);
	VkSamplerMipmapMode ToVulkanMipmapMode(int filtering);
	VkSamplerAddressMode ToVulkanAddressMode(int addressMode);
	// Resource states carry the bits of the Direct3D 12 resource states.
	VkImageLayout ToVulkanImageLayout(uint16_t resourceState);
}
