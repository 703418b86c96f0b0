/*
 * Brackets a frame's commands with two device timestamps and turns their distance into
 * milliseconds. Each slot owns two neighbouring queries and the two 64-bit words at the same index
 * of a buffer that stays mapped. RecordStart resets the pair and writes the first, RecordEnd
 * writes the second and copies both, and ReadMilliseconds expects the device to have finished
 * those commands. A non-null copies pointer means the whole set-up succeeded; without it recording
 * does nothing and reads answer -1.
 */
#include "tools/CelvaneHost/FrameTimestamps.h"

#include "Platform/Vulkan/HostReadBarrier.h"
#include "Platform/Vulkan/MemoryTypes.h"

namespace vanto::host
{
	FrameTimestamps::FrameTimestamps(VkDevice d, VkPhysicalDevice physicalDevice, int slots) : device(d), recorded(size_t(slots), false)
	{
		VkPhysicalDeviceProperties properties{};
		vkGetPhysicalDeviceProperties(physicalDevice, &properties);
		if (!device || slots < 1 || properties.limits.timestampPeriod <= 0.0f)
			return;
		nanosecondsPerTick = double(properties.limits.timestampPeriod);
		VkQueryPoolCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
		info.queryType = VK_QUERY_TYPE_TIMESTAMP;
		info.queryCount = uint32_t(2 * slots);
		if (vkCreateQueryPool(device, &info, nullptr, &pool) != VK_SUCCESS)
		{
			pool = VK_NULL_HANDLE;
			return;
		}
		VkBufferCreateInfo bufferInfo{};
		bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
		bufferInfo.size = VkDeviceSize(2 * slots) * sizeof(uint64_t);
		bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
		VkMemoryRequirements req{};
		uint32_t type = 0;
		void *mapped = nullptr;
		if (vkCreateBuffer(device, &bufferInfo, nullptr, &buffer) != VK_SUCCESS)
			buffer = VK_NULL_HANDLE;
		if (buffer)
			vkGetBufferMemoryRequirements(device, buffer, &req);
		// Coherent memory, so that reads through the mapping need no
		// vkInvalidateMappedMemoryRanges.
		if (buffer &&
			vulkan::FindMemoryTypeIndex(physicalDevice, req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
										type))
		{
			const VkMemoryAllocateInfo alloc = vulkan::MemoryAllocateInfo(req, type);
			if (vkAllocateMemory(device, &alloc, nullptr, &memory) != VK_SUCCESS)
				memory = VK_NULL_HANDLE;
		}
		if (memory && vkBindBufferMemory(device, buffer, memory, 0) == VK_SUCCESS &&
			vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
			copies = static_cast<const uint64_t *>(mapped);
	}

	FrameTimestamps::~FrameTimestamps()
	{
		if (copies)
			vkUnmapMemory(device, memory);
		if (buffer)
			vkDestroyBuffer(device, buffer, nullptr);
		if (memory)
			vkFreeMemory(device, memory, nullptr);
		if (pool)
			vkDestroyQueryPool(device, pool, nullptr);
	}

	void FrameTimestamps::RecordStart(VkCommandBuffer commandBuffer, int slot)
	{
		if (slot < 0 || size_t(slot) >= recorded.size())
			return;
		// Cleared first, so that a reused slot whose RecordEnd does not follow reads as -1 rather
		// than as its earlier frame's time.
		recorded[size_t(slot)] = false;
		if (!copies || !commandBuffer)
			return;
		// Vulkan wants a query reset before it is written again, and the reset recorded outside a
		// render pass.
		vkCmdResetQueryPool(commandBuffer, pool, uint32_t(2 * slot), 2);
		vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, pool, uint32_t(2 * slot));
	}

	void FrameTimestamps::RecordEnd(VkCommandBuffer commandBuffer, int slot)
	{
		if (!copies || !commandBuffer || slot < 0 || size_t(slot) >= recorded.size())
			return;
		vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool, uint32_t(2 * slot + 1));
		// The frame's last commands: waiting for its timestamps holds nothing up.
		vkCmdCopyQueryPoolResults(commandBuffer, pool, uint32_t(2 * slot), 2, buffer, VkDeviceSize(2 * slot) * sizeof(uint64_t), sizeof(uint64_t),
								  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
		// Waiting for a fence does not by itself make the copied words visible to the host; this
		// barrier does.
		const VkBufferMemoryBarrier toHost = vulkan::TransferToHostReadBarrier(buffer);
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
		recorded[size_t(slot)] = true;
	}

	double FrameTimestamps::ReadMilliseconds(int slot) const
	{
		if (!copies || slot < 0 || size_t(slot) >= recorded.size() || !recorded[size_t(slot)])
			return -1.0;
		const uint64_t start = copies[2 * slot], end = copies[2 * slot + 1];
		// The difference is unsigned and would wrap to a huge time.
		if (end < start)
			return -1.0;
		// Ticks to nanoseconds to milliseconds: 50000 ticks of 10 ns give 0.5 ms.
		return double(end - start) * nanosecondsPerTick * 1e-6;
	}
}
