#pragma once
// A colour and a depth texture of one size that renderers activate as the
// current targets, clear and deactivate, through the platform's target stack.
// While it is active the platform's sample description is the colour
// texture's, so pipeline states match the targets.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"

namespace vanto::dx12
{
	class Framebuffer : public crossplatform::BaseFramebuffer
	{
	public:
		explicit Framebuffer(const char *name = nullptr);
		~Framebuffer() override;
		void ActivateViewport(crossplatform::DeviceContext &, float, float, float, float) override {}
		void Activate(crossplatform::DeviceContext &deviceContext) override;
		void ActivateColour(crossplatform::DeviceContext &, const float[4]) override {}
		void ActivateDirect(crossplatform::DeviceContext &deviceContext) override;
		void Deactivate(crossplatform::DeviceContext &deviceContext) override;
		void DeactivateDepth(crossplatform::DeviceContext &deviceContext) override;
		void Clear(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int mask = 0) override;
		void ClearColour(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a) override;
		void ClearDepth(crossplatform::DeviceContext &deviceContext, float depth);
		void SetAntialiasing(int numSamples) override;

	private:
		bool HasValidColour() const;
		bool HasValidDepth() const;

		DXGI_SAMPLE_DESC savedSampleDesc = {1, 0};
	};
}
