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

		bool IsValid() const override;
		const std::string &GetFailure() const override;
		std::string GetDeviceName() const override;
		int GetRendererType() const override;
		void *GetDeviceRecord() override;
		void *GetContextRecord() override;
		void *GetColourTarget() override;
		void BeginFrame() override;
		bool EndFrame() override;
		ExternalTexture DescribeColour() const override;
		ExternalTexture DescribeDepth() const override;
		int GetWidth() const override;
		int GetHeight() const override;
		std::vector<float> ReadColour() override;
		std::vector<std::string> GetValidationMessages() const override;

	private:
		vulkan::HeadlessDevice &device;
		HostTargets &targets;
		std::unique_ptr<FrameTimestamps> timestamps; // made at the first frame
	};
}
