#pragma once
// The host on Direct3D 11 (the Windows build; under Wine on its Direct3D
// over Vulkan): a hardware device from D3D11CreateDevice, its immediate
// context as the frame record's context, RGBA16F colour and typeless 32-bit
// depth targets with their views, timestamps around the plug-in's commands.
// The debug layer's messages, where the system has the layer, are its
// validation messages. Renderer type 2, or 1002 (no state saving).
#include "tools/CelvaneHost/HostGraphics.h"

#include <memory>

namespace vanto::host
{
	class D3D11HostGraphics final : public HostGraphics
	{
	public:
		D3D11HostGraphics(int width, int height, bool saveState, bool debugLayer);
		~D3D11HostGraphics() override;

		void BeginFrame() override;
		bool EndFrame() override;
		std::vector<float> ReadColour() override;
		std::vector<std::string> GetValidationMessages() const override;
		// Whether the debug layer checks the device.
		bool HasDebugLayer() const;

	private:
		struct Objects;
		std::unique_ptr<Objects> objects;
	};
}
