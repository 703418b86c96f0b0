#pragma once
// A timestamp or occlusion query over a ring of pool entries, one per frame of
// query latency. Results are read without waiting, from the newest entry whose
// frame is at least three frames old (so the GPU has finished it).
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

		RenderPlatform *vulkanPlatform = nullptr;
		VkQueryPool pool = VK_NULL_HANDLE;
		int64_t slotFrame[kQueryLatency] = {};
		bool active = false;
	};
}
