#include "tools/CelvaneHost/FrameTimestamps.h"

#include <cstdint>

namespace vanto::host
{
	FrameTimestamps::FrameTimestamps(VkDevice d, VkPhysicalDevice physicalDevice) : device(d)
	{
		VkPhysicalDeviceProperties properties{};
		vkGetPhysicalDeviceProperties(physicalDevice, &properties);
		if (!device || properties.limits.timestampPeriod <= 0.0f)
			return;
		nanosecondsPerTick = double(properties.limits.timestampPeriod);
		VkQueryPoolCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
		info.queryType = VK_QUERY_TYPE_TIMESTAMP;
		info.queryCount = 2;
		if (vkCreateQueryPool(device, &info, nullptr, &pool) != VK_SUCCESS)
			pool = VK_NULL_HANDLE;
	}

	FrameTimestamps::~FrameTimestamps()
	{
		if (pool)
			vkDestroyQueryPool(device, pool, nullptr);
	}

	void FrameTimestamps::RecordStart(VkCommandBuffer commandBuffer)
	{
		recorded = false;
		if (!pool)
			return;
		vkCmdResetQueryPool(commandBuffer, pool, 0, 2);
		vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, pool, 0);
	}

	void FrameTimestamps::RecordEnd(VkCommandBuffer commandBuffer)
	{
		if (!pool)
			return;
		vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool, 1);
		recorded = true;
	}

	double FrameTimestamps::ReadMilliseconds() const
	{
		uint64_t ticks[2] = {};
		if (!pool || !recorded ||
			vkGetQueryPoolResults(device, pool, 0, 2, sizeof(ticks), ticks, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT) != VK_SUCCESS ||
			ticks[1] < ticks[0])
			return -1.0;
		return double(ticks[1] - ticks[0]) * nanosecondsPerTick * 1e-6;
	}
}
