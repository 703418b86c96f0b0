#include "tools/CelvaneHost/VulkanHostGraphics.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::host
{
	VulkanHostGraphics::VulkanHostGraphics(vulkan::HeadlessDevice &d, HostTargets &t)
		: HostGraphics(RENDERER_VULKAN, t.GetWidth(), t.GetHeight()), device(d), targets(t)
	{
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
		device.Begin();
		targets.RecordClear(*device.GetCommandBufferPointer());
		if (!timestamps)
			timestamps = std::make_unique<FrameTimestamps>(device.device, device.physicalDevice);
		timestamps->RecordStart(*device.GetCommandBufferPointer());
	}

	bool VulkanHostGraphics::EndFrame()
	{
		timestamps->RecordEnd(*device.GetCommandBufferPointer());
		const bool submitted = device.SubmitAndWait();
		lastGpuMilliseconds = submitted ? timestamps->ReadMilliseconds() : -1.0;
		return submitted;
	}

	std::vector<float> VulkanHostGraphics::ReadColour() { return targets.ReadColour(); }

	std::vector<std::string> VulkanHostGraphics::GetValidationMessages() const { return device.GetValidationMessages(); }
}
