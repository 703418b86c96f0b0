#pragma once
// The device time of the plug-in's frame as the host sees it: a timestamp
// before the frame export records and one after, read once the host has
// waited for the frame. The plug-in's own scopes should add up to it.
#include <vulkan/vulkan.h>

namespace vanto::host
{
	class FrameTimestamps
	{
	public:
		FrameTimestamps(VkDevice device, VkPhysicalDevice physicalDevice);
		~FrameTimestamps();
		FrameTimestamps(const FrameTimestamps &) = delete;
		FrameTimestamps &operator=(const FrameTimestamps &) = delete;

		void RecordStart(VkCommandBuffer commandBuffer);
		void RecordEnd(VkCommandBuffer commandBuffer);
		// Milliseconds between the two, after the frame is done; negative when
		// the device gives no timestamps or none were recorded.
		double ReadMilliseconds() const;

	private:
		VkDevice device = VK_NULL_HANDLE;
		VkQueryPool pool = VK_NULL_HANDLE;
		double nanosecondsPerTick = 0.0;
		bool recorded = false;
	};
}
