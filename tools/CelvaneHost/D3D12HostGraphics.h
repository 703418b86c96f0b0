#pragma once
// The host on Direct3D 12: a device through vkd3d (Direct3D 12 on the
// machine's Vulkan driver, lavapipe where there is no GPU), a direct queue,
// an allocator, a graphics command list open for the plug-in to record into
// and a fence to wait on; RGBA16F colour and 32-bit float depth targets kept
// in the render-target and depth-write states between frames; timestamps
// around the plug-in's commands. vkd3d's error lines ("err:") on standard
// error are its validation messages.
#include "tools/CelvaneHost/HostGraphics.h"

#include <chrono>
#include <memory>

namespace vanto::host
{
	class D3D12HostGraphics final : public HostGraphics
	{
	public:
		// A frame not finished within the wait limit fails (and the GPU is
		// then waited for at least the host's usual limit before anything goes).
		D3D12HostGraphics(int width, int height, std::chrono::seconds waitLimit);
		~D3D12HostGraphics() override;

		void BeginFrame() override;
		bool EndFrame() override;
		std::vector<float> ReadColour() override;
		std::vector<std::string> GetValidationMessages() const override;
		void SubmitBeforeShutDown() override;
		void DropAfterShutDown() override;

	private:
		struct Objects;
		std::unique_ptr<Objects> objects;
		int waitSeconds;
	};
}
