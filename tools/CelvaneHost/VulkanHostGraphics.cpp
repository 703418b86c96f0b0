#include "tools/CelvaneHost/VulkanHostGraphics.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::host
{
	VulkanHostGraphics::VulkanHostGraphics(vulkan::HeadlessDevice &d, HostTargets &t) : device(d), targets(t) {}

	VulkanHostGraphics::~VulkanHostGraphics() = default;

	bool VulkanHostGraphics::IsValid() const { return device.IsValid() && targets.IsValid(); }

	const std::string &VulkanHostGraphics::GetFailure() const { return device.IsValid() ? targets.GetFailure() : device.GetFailure(); }

	std::string VulkanHostGraphics::GetDeviceName() const { return device.GetDeviceName(); }

	int VulkanHostGraphics::GetRendererType() const { return RENDERER_VULKAN; }

	void *VulkanHostGraphics::GetDeviceRecord() { return device.GetDeviceRecord(); }

	void *VulkanHostGraphics::GetContextRecord() { return device.GetCommandBufferPointer(); }

	void *VulkanHostGraphics::GetColourTarget() { return DescribeColour().texture; }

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

	ExternalTexture VulkanHostGraphics::DescribeColour() const { return targets.DescribeColour(); }

	ExternalTexture VulkanHostGraphics::DescribeDepth() const { return targets.DescribeDepth(); }

	int VulkanHostGraphics::GetWidth() const { return targets.GetWidth(); }

	int VulkanHostGraphics::GetHeight() const { return targets.GetHeight(); }

	std::vector<float> VulkanHostGraphics::ReadColour() { return targets.ReadColour(); }

	std::vector<std::string> VulkanHostGraphics::GetValidationMessages() const { return device.GetValidationMessages(); }
}
