#pragma once
// The device time of the plug-in's frame as the host sees it: a timestamp
// before the frame export records and one after, read once the host has
// waited for the frame. The plug-in's own scopes should add up to it. One
// pair a frame in flight. The frame copies its pair into host memory at its
// end: asking the pool waits for the whole device on some drivers
// (lavapipe), the frames still in flight with it.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace vanto::host
{
	class FrameTimestamps
	{
	public:
		FrameTimestamps(VkDevice device, VkPhysicalDevice physicalDevice, int slots);
		~FrameTimestamps();
		FrameTimestamps(const FrameTimestamps &) = delete;
		FrameTimestamps &operator=(const FrameTimestamps &) = delete;

		void RecordStart(VkCommandBuffer commandBuffer, int slot);
		void RecordEnd(VkCommandBuffer commandBuffer, int slot);
		// Milliseconds between the slot's two, once its frame is done; negative
		// when the device gives no timestamps or none were recorded.
		double ReadMilliseconds(int slot) const;

	private:
		VkDevice device = VK_NULL_HANDLE;
		VkQueryPool pool = VK_NULL_HANDLE;
		VkBuffer buffer = VK_NULL_HANDLE;
		VkDeviceMemory memory = VK_NULL_HANDLE;
		const uint64_t *copies = nullptr;
		double nanosecondsPerTick = 0.0;
		std::vector<bool> recorded;
	};
}
