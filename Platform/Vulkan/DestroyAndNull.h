#pragma once
// Releasing a Vulkan object twice, or before it was made, does nothing: the
// handle is destroyed only while it and its device exist, and is then nulled.
#include <vulkan/vulkan.h>

namespace vanto::vulkan
{
	template <typename Handle>
	void DestroyAndNull(VkDevice device, Handle &handle, void (*destroy)(VkDevice, Handle, const VkAllocationCallbacks *))
	{
		if (device && handle)
			destroy(device, handle, nullptr);
		handle = VK_NULL_HANDLE;
	}
}
