#pragma once
// Translations of the engine's cross-platform codes into Vulkan values, in one
// place. Arguments are the engine's numeric codes (the values that effect
// files and state descriptions carry), so typed enumerations convert with int().
#include <vulkan/vulkan.h>

#include <cstdint>

namespace vanto::vulkan
{
	// Pixel formats. A code with no Vulkan format gives VK_FORMAT_UNDEFINED
	// (with a warning) so that nothing is created with a wrong texel size.
	VkFormat ToVulkanFormat(int pixelFormat);
	int FromVulkanFormat(VkFormat format);
	// Bytes and channels per texel for uploads; 0 for formats without sizes.
	int FormatByteSize(int pixelFormat);
	int FormatChannelCount(int pixelFormat);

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
