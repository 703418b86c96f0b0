#include "Platform/Vulkan/Query.h"
#include "Platform/Vulkan/DestroyAndNull.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <cstring>

namespace vanto::vulkan
{
	Query::~Query()
	{
		InvalidateDeviceObjects();
	}

	void Query::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		InvalidateDeviceObjects();
		vulkanPlatform = static_cast<RenderPlatform *>(r);
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		if (type != crossplatform::QUERY_TIMESTAMP && type != crossplatform::QUERY_OCCLUSION)
		{
			VANTO_WARN << "Query type " << int(type) << " is not available on Vulkan." << std::endl;
			return;
		}
		VkQueryPoolCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
		info.queryType = type == crossplatform::QUERY_TIMESTAMP ? VK_QUERY_TYPE_TIMESTAMP : VK_QUERY_TYPE_OCCLUSION;
		info.queryCount = kQueryLatency;
		if (vkCreateQueryPool(vulkanPlatform->GetDevice(), &info, nullptr, &pool) != VK_SUCCESS)
		{
			VANTO_WARN << "A query pool could not be made." << std::endl;
			pool = VK_NULL_HANDLE;
		}
		for (int i = 0; i < kQueryLatency; ++i)
		{
			slotFrame[i] = -1;
			doneQuery[i] = true;
			gotResults[i] = false;
		}
	}

	void Query::InvalidateDeviceObjects()
	{
		DestroyAndNull(vulkanPlatform ? vulkanPlatform->GetDevice() : VK_NULL_HANDLE, pool, vkDestroyQueryPool);
		vulkanPlatform = nullptr;
		active = false;
	}

	void Query::Begin(crossplatform::DeviceContext &deviceContext)
	{
		started = true;
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (type != crossplatform::QUERY_OCCLUSION || !pool || !commandBuffer || active)
			return;
		int slot = SlotOf(deviceContext.frameNumber);
		// A query is reset outside a render pass.
		vulkanPlatform->EndRenderPass(commandBuffer);
		vkCmdResetQueryPool(commandBuffer, pool, uint32_t(slot), 1);
		vkCmdBeginQuery(commandBuffer, pool, uint32_t(slot), 0);
		slotFrame[slot] = deviceContext.frameNumber;
		doneQuery[slot] = false;
		active = true;
	}

	void Query::End(crossplatform::DeviceContext &deviceContext)
	{
		finished = true;
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (!pool || !commandBuffer)
			return;
		int slot = SlotOf(deviceContext.frameNumber);
		if (type == crossplatform::QUERY_OCCLUSION)
		{
			if (!active)
				return;
			vkCmdEndQuery(commandBuffer, pool, uint32_t(slot));
			active = false;
			return;
		}
		vulkanPlatform->EndRenderPass(commandBuffer);
		vkCmdResetQueryPool(commandBuffer, pool, uint32_t(slot), 1);
		vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool, uint32_t(slot));
		slotFrame[slot] = deviceContext.frameNumber;
		doneQuery[slot] = false;
	}

	bool Query::GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size)
	{
		if (!pool || !data || size < sizeof(uint64_t))
			return false;
		// The newest entry that is old enough to be finished and not read yet.
		int best = -1;
		for (int i = 0; i < kQueryLatency; ++i)
			if (!doneQuery[i] && slotFrame[i] >= 0 && slotFrame[i] <= deviceContext.frameNumber - RenderPlatform::kFramesInFlight &&
				(best < 0 || slotFrame[i] > slotFrame[best]))
				best = i;
		if (best < 0)
			return false;
		uint64_t value = 0;
		VkResult result = vkGetQueryPoolResults(vulkanPlatform->GetDevice(), pool, uint32_t(best), 1, sizeof(value), &value, sizeof(value),
												VK_QUERY_RESULT_64_BIT);
		if (result != VK_SUCCESS)
			return false;
		doneQuery[best] = true;
		gotResults[best] = true;
		std::memcpy(data, &value, sizeof(value));
		return true;
	}

	crossplatform::QueryAnswer Query::GetFrameData(crossplatform::DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
	{
		if (!pool || !data || size < sizeof(uint64_t) || frame < 0 || slotFrame[SlotOf(frame)] != frame)
			return crossplatform::QueryAnswer::Gone;
		// A younger entry's reset may not have run yet, and the pool would
		// then still report the slot's earlier frame.
		if (frame > deviceContext.frameNumber - RenderPlatform::kFramesInFlight)
			return crossplatform::QueryAnswer::Pending;
		uint64_t value = 0;
		const VkResult result = vkGetQueryPoolResults(vulkanPlatform->GetDevice(), pool, uint32_t(SlotOf(frame)), 1, sizeof(value), &value,
													  sizeof(value), VK_QUERY_RESULT_64_BIT);
		if (result == VK_NOT_READY)
			return crossplatform::QueryAnswer::Pending;
		if (result != VK_SUCCESS)
			return crossplatform::QueryAnswer::Gone;
		std::memcpy(data, &value, sizeof(value));
		return crossplatform::QueryAnswer::Answered;
	}
}
