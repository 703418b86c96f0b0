#pragma once
// Choosing device memory for a buffer or an image, shared by the back end and
// the headless hosts, which make their own resources on their own devices.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace vanto::vulkan
{
	// The first memory type that typeBits allows and that has every required
	// property; false, with index untouched, when there is none.
	inline bool FindMemoryTypeIndex(VkPhysicalDevice physicalDevice, uint32_t typeBits, VkMemoryPropertyFlags required, uint32_t &index)
	{
		VkPhysicalDeviceMemoryProperties props;
		vkGetPhysicalDeviceMemoryProperties(physicalDevice, &props);
		for (uint32_t i = 0; i < props.memoryTypeCount && i < 32; ++i)
			if ((typeBits & (1u << i)) && (props.memoryTypes[i].propertyFlags & required) == required)
			{
				index = i;
				return true;
			}
		return false;
	}

	// What vkAllocateMemory needs for a resource of these requirements in one memory type.
	inline VkMemoryAllocateInfo MemoryAllocateInfo(const VkMemoryRequirements &requirements, uint32_t memoryTypeIndex)
	{
		VkMemoryAllocateInfo alloc{};
		alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
		alloc.allocationSize = requirements.size;
		alloc.memoryTypeIndex = memoryTypeIndex;
		return alloc;
	}
}
