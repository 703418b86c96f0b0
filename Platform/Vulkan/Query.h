#pragma once
// A timestamp or occlusion query over a ring of pool entries, one per frame of
// query latency. Results are read without waiting, from the newest entry whose
// frame is at least three frames old (so the GPU has finished it). A frame's
// timestamp reaches the host through a buffer: a later frame copies it there
// and the host reads the copy three frames after that, for asking the pool
// itself waits for the whole device on some drivers (lavapipe), which would
// stall every scope's read-back on the frames in flight.
#include "Platform/CrossPlatform/Query.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace vanto::vulkan
{
	class RenderPlatform;

	class Query : public crossplatform::Query
	{
	public:

		explicit Query(crossplatform::QueryType t) : crossplatform::Query(t) {}
		~Query() override;
		// Timestamps are written at End; Begin only matters for occlusion.
		// GetData gives a 64-bit timestamp (in device ticks) or sample count.
		VANTO_QUERY_OVERRIDES

	private:
		int SlotOf(int64_t frameNumber) const { return int(((frameNumber % kQueryLatency) + kQueryLatency) % kQueryLatency); }
		// Records the copy of every entry ended before this frame and not yet copied.
		void CopyEndedEntries(crossplatform::DeviceContext &deviceContext);

		RenderPlatform *vulkanPlatform = nullptr;
		VkQueryPool pool = VK_NULL_HANDLE;
		int64_t slotFrame[kQueryLatency] = {};
		// Per entry, the value and its availability as the copy found them,
		// the frame whose entry was copied and the frame that recorded the copy.
		VkBuffer copyBuffer = VK_NULL_HANDLE;
		VkDeviceMemory copyMemory = VK_NULL_HANDLE;
		const uint64_t *copied = nullptr;
		int64_t copiedFrame[kQueryLatency] = {};
		int64_t copyingFrame[kQueryLatency] = {};
		bool active = false;
	};
}
