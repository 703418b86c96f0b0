/*
 * Runs each frame on a borrowed headless Vulkan device: BeginFrame clears the targets and starts
 * the timing, EndFrame closes it and submits. The device cycles through a ring of slots, and
 * unread marks the submitted ones whose GPU time has not been collected yet. BeginFrame collects a
 * slot's time before reusing it and FinishFrames collects those that remain, so the times are
 * listed in the order of submission.
 */
#include "tools/CelvaneHost/VulkanHostGraphics.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::host
{
	VulkanHostGraphics::VulkanHostGraphics(vulkan::HeadlessDevice &d, HostTargets &t)
		: HostGraphics(RENDERER_VULKAN, t.GetWidth(), t.GetHeight()), device(d), targets(t)
	{
		// A failed device is reported ahead of the targets made on it, and the fallback text keeps
		// failure from staying empty.
		if (!device.IsValid() || !targets.IsValid())
		{
			failure = device.IsValid() ? targets.GetFailure() : device.GetFailure();
			if (failure.empty())
				failure = "no Vulkan device or targets";
		}
		deviceName = device.GetDeviceName();
		deviceRecord = device.GetDeviceRecord();
		contextRecord = device.GetCommandBufferPointer();
		colour = targets.DescribeColour();
		depth = targets.DescribeDepth();
		colourTarget = colour.texture;
	}

	VulkanHostGraphics::~VulkanHostGraphics() = default;

	void VulkanHostGraphics::BeginFrame()
	{
		const bool begun = device.Begin();
		const int slot = device.GetSlot();
		// The slot's previous times must be read before RecordStart below writes to the same slot.
		if (begun)
			ReadFinishedTimestamps(slot);
		VkCommandBuffer commandBuffer = *device.GetCommandBufferPointer();
		if (!commandBuffer)
			return;
		targets.RecordClear(commandBuffer);
		if (!timestamps)
			timestamps = std::make_unique<FrameTimestamps>(device.device, device.physicalDevice, vulkan::HeadlessDevice::kMaxFramesInFlight);
		timestamps->RecordStart(commandBuffer, slot);
	}

	bool VulkanHostGraphics::EndFrame()
	{
		const int slot = device.GetSlot();
		if (timestamps)
			timestamps->RecordEnd(*device.GetCommandBufferPointer(), slot);
		if (!device.Submit())
			return false;
		unread[slot] = true;
		// With one frame in flight the frame is waited for and timed at once; with more, a later
		// BeginFrame or FinishFrames does it.
		return device.GetFramesInFlight() > 1 || FinishFrames();
	}

	void VulkanHostGraphics::ReadFinishedTimestamps(int slot)
	{
		if (!unread[slot])
			return;
		unread[slot] = false;
		finishedGpuMilliseconds.push_back(timestamps ? timestamps->ReadMilliseconds(slot) : -1.0);
	}

	int VulkanHostGraphics::SetFramesInFlight(int count)
	{
		// Must come before the change, since FinishFrames walks the ring by the old count.
		FinishFrames();
		device.SetFramesInFlight(count);
		return device.GetFramesInFlight();
	}

	bool VulkanHostGraphics::FinishFrames()
	{
		if (!device.WaitForSubmitted())
			return false;
		// Oldest first: the slots after the last one begun, round to it.
		const int count = device.GetFramesInFlight(), last = device.GetSlot();
		// With 3 slots and slot 1 begun last, this reads 2, 0, 1.
		for (int i = 1; i <= count; ++i)
			ReadFinishedTimestamps((last + i) % count);
		return true;
	}

	std::vector<float> VulkanHostGraphics::ReadColour()
	{
		// The read-back takes a slot of the ring: the frames in it are timed first.
		FinishFrames();
		return targets.ReadColour();
	}

	std::vector<std::string> VulkanHostGraphics::GetValidationMessages() const { return device.GetValidationMessages(); }
}
