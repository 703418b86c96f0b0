#pragma once
// The barrier that makes a transfer's writes to a whole buffer visible to
// host reads, recorded by every read-back of an image copied into a buffer.
#include <vulkan/vulkan.h>

namespace vanto::vulkan
{
	inline VkBufferMemoryBarrier TransferToHostReadBarrier(VkBuffer buffer)
	{
		VkBufferMemoryBarrier toHost{};
		toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
		toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
		toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
		toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		toHost.buffer = buffer;
		toHost.size = VK_WHOLE_SIZE;
		return toHost;
	}
}
