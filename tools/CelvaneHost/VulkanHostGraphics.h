#pragma once
// The host on Vulkan: a headless device and the host's targets on it
// (borrowed), and the frame's timestamps.
#include "tools/CelvaneHost/FrameTimestamps.h"
#include "tools/CelvaneHost/HostGraphics.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <memory>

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
		int SetFramesInFlight(int count) override;
		bool FinishFrames() override;
		std::vector<float> ReadColour() override;
		std::vector<std::string> GetValidationMessages() const override;

	private:
		// Each frame submitted and not yet finished has its timestamps read
		// once the device is done with its slot: in order, for slots follow frames.
		void ReadFinishedTimestamps(int slot);

		vulkan::HeadlessDevice &device;
		HostTargets &targets;
		std::unique_ptr<FrameTimestamps> timestamps; // made at the first frame
		bool unread[vulkan::HeadlessDevice::kMaxFramesInFlight] = {};
	};
}
