#include "Platform/Vulkan/Query.h"
#include "Platform/Vulkan/HostReadBarrier.h"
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
			copiedFrame[i] = copyingFrame[i] = -1;
			doneQuery[i] = true;
			gotResults[i] = false;
		}
		if (!pool || type != crossplatform::QUERY_TIMESTAMP)
			return;
		// Without the buffer the pool is asked, as for occlusion.
		vulkanPlatform->CreateVulkanBuffer(uint32_t(2 * sizeof(uint64_t) * kQueryLatency), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &copyBuffer, &copyMemory,
										   "timestamp copies");
		void *mapped = nullptr;
		if (copyMemory && vkMapMemory(vulkanPlatform->GetDevice(), copyMemory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
			copied = static_cast<const uint64_t *>(mapped);
	}

	void Query::InvalidateDeviceObjects()
	{
		const VkDevice device = vulkanPlatform ? vulkanPlatform->GetDevice() : VK_NULL_HANDLE;
		if (device)
		{
			if (copied)
				vkUnmapMemory(device, copyMemory);
			// Frames recorded or in flight may still write the pool and copy it
			// to the buffer (a view's removal, a locked export, drops the GPU
			// profiler's scopes between frames): both go when the ring comes round.
			if (copyBuffer)
				vulkanPlatform->Retire(copyBuffer);
			if (copyMemory)
				vulkanPlatform->Retire(copyMemory);
			if (pool)
				vulkanPlatform->Retire(pool);
		}
		copied = nullptr;
		copyBuffer = VK_NULL_HANDLE;
		copyMemory = VK_NULL_HANDLE;
		pool = VK_NULL_HANDLE;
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

	void Query::CopyEndedEntries(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (!commandBuffer)
			return;
		bool any = false;
		for (int slot = 0; slot < kQueryLatency; ++slot)
		{
			// This frame's entry is written later in its commands.
			if (slotFrame[slot] < 0 || slotFrame[slot] >= deviceContext.frameNumber || copiedFrame[slot] == slotFrame[slot])
				continue;
			if (!any)
				vulkanPlatform->EndRenderPass(commandBuffer);
			any = true;
			// Not waiting: an entry of an earlier frame is written, or never will be, and the availability word says which.
			vkCmdCopyQueryPoolResults(commandBuffer, pool, uint32_t(slot), 1, copyBuffer, VkDeviceSize(2 * sizeof(uint64_t) * size_t(slot)),
									  2 * sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
			copiedFrame[slot] = slotFrame[slot];
			copyingFrame[slot] = deviceContext.frameNumber;
		}
		if (!any)
			return;
		const VkBufferMemoryBarrier toHost = TransferToHostReadBarrier(copyBuffer);
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
	}

	crossplatform::QueryAnswer Query::GetFrameData(crossplatform::DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
	{
		if (!pool || !data || size < sizeof(uint64_t) || frame < 0 || slotFrame[SlotOf(frame)] != frame)
			return crossplatform::QueryAnswer::Gone;
		if (copied)
		{
			CopyEndedEntries(deviceContext);
			const int slot = SlotOf(frame);
			if (copiedFrame[slot] != frame)
				return crossplatform::QueryAnswer::Pending;
			// A frame number below the copy's: the host counts again, and the copy's frame is not known to be done.
			if (copyingFrame[slot] > deviceContext.frameNumber)
				return crossplatform::QueryAnswer::Gone;
			if (deviceContext.frameNumber - copyingFrame[slot] < RenderPlatform::kFramesInFlight)
				return crossplatform::QueryAnswer::Pending;
			if (copied[2 * slot + 1] == 0)
				return crossplatform::QueryAnswer::Gone;
			std::memcpy(data, &copied[2 * slot], sizeof(uint64_t));
			return crossplatform::QueryAnswer::Answered;
		}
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
