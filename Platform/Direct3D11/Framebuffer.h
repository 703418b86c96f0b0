#pragma once
// A colour and a depth texture of one size that renderers activate as the
// current targets, clear and deactivate. Activation binds the views, sets the
// viewport and pushes the framebuffer's record on the framebuffer stack, so
// that deactivation returns to the targets below it. A cubemap framebuffer
// renders into its current face and binds no depth.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"

namespace vanto::dx11
{
	class Framebuffer : public crossplatform::BaseFramebuffer
	{
	public:
		explicit Framebuffer(const char *name = nullptr);
		~Framebuffer() override;

		// Activate, then the viewport of the fractional rectangle; the record keeps the full viewport.
		void ActivateViewport(crossplatform::DeviceContext &deviceContext, float x, float y, float w, float h) override;
		void Activate(crossplatform::DeviceContext &deviceContext) override;
		// The colour target alone, with the viewport of the fractional rectangle.
		void ActivateColour(crossplatform::DeviceContext &deviceContext, const float viewportXYWH[4]) override;
		// The colour target alone over the whole framebuffer; nothing without a colour target.
		void ActivateColour(crossplatform::DeviceContext &deviceContext);
		// Binds colour and depth without recording them on the stack.
		void ActivateDirect(crossplatform::DeviceContext &deviceContext) override { ActivateDepth(deviceContext); }
		void ActivateDepth(crossplatform::DeviceContext &deviceContext);
		void Deactivate(crossplatform::DeviceContext &deviceContext) override;
		// Returns to the colour target alone (or deactivates without one).
		void DeactivateDepth(crossplatform::DeviceContext &deviceContext) override;
		// A mask of 0 clears depth and stencil.
		void Clear(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int mask = 0) override;
		void ClearColour(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a) override;
		void ClearDepth(crossplatform::DeviceContext &deviceContext, float depth);
		// Another sample count drops the textures, made again on the next activation.
		void SetAntialiasing(int numSamples) override;
		// Whole-pixel viewport of fractions of the framebuffer's size.
		void SetViewport(crossplatform::DeviceContext &deviceContext, float x, float y, float w, float h);

	private:
		// Makes the textures when neither is usable.
		void EnsureByValidity();
		void EnsureByResource();
		ID3D11RenderTargetView *ColourView() const;
		ID3D11DepthStencilView *DepthView() const;
		// Pops the stack only when this framebuffer's record is its top.
		bool PopOwnRecord(crossplatform::DeviceContext &deviceContext);
		void PushColourRecord(crossplatform::DeviceContext &deviceContext, ID3D11RenderTargetView *view);
	};
}
