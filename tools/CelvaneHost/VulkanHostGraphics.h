#pragma once
// The host on Vulkan: a headless device and the host's targets on it
// (borrowed), and the frame's timestamps.
#include "tools/CelvaneHost/FrameTimestamps.h"
#include "tools/CelvaneHost/HostGraphics.h"

#include <memory>

namespace vanto::vulkan
{
	class HeadlessDevice;
}

namespace vanto::host
{
	class HostTargets;

	class VulkanHostGraphics final : public HostGraphics
	{
	public:
		VulkanHostGraphics(vulkan::HeadlessDevice &device, HostTargets &targets);
		~VulkanHostGraphics() override;

		void BeginFrame() override;
		bool EndFrame() override;
		std::vector<float> ReadColour() override;
		std::vector<std::string> GetValidationMessages() const override;

	private:
		vulkan::HeadlessDevice &device;
		HostTargets &targets;
		std::unique_ptr<FrameTimestamps> timestamps; // made at the first frame
	};
}
