/*
 * Binds a colour and a depth texture as Direct3D 11 render targets, creating them lazily on first
 * use. Activate and both ActivateColour overloads bind the views, set the viewport, refill the
 * single member targetsAndViewport and push its address on the framebuffer stack. Deactivate
 * recognises its own activation by that address, so activations and deactivations have to nest.
 * ActivateDepth binds without pushing. Clear makes missing textures first, while ClearColour and
 * ClearDepth work on whatever already exists.
 */
#include "Platform/Direct3D11/Framebuffer.h"
#include "Platform/Direct3D11/NativeHandles.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>

namespace vanto::dx11
{
	using namespace crossplatform;

	namespace
	{
		bool Usable(Texture *t) { return t && t->IsValid(); }
		bool HasResource(Texture *t) { return t && t->AsD3D11Resource(); }
	}

	Framebuffer::Framebuffer(const char *n) : BaseFramebuffer(n) {}

	Framebuffer::~Framebuffer() { InvalidateDeviceObjects(); }

	// Creates only when both textures are unusable, so a framebuffer that has just colour or just
	// depth is not rebuilt on each activation.
	void Framebuffer::EnsureByValidity()
	{
		if (!Usable(colourTexture) && !Usable(depthTexture))
			CreateBuffers();
	}

	// The same rule, tested on the native resource instead of IsValid; ActivateColour and
	// ActivateDepth use this one.
	void Framebuffer::EnsureByResource()
	{
		if (!HasResource(colourTexture) && !HasResource(depthTexture))
			CreateBuffers();
	}

	ID3D11RenderTargetView *Framebuffer::ColourView() const
	{
		return colourTexture ? static_cast<ID3D11RenderTargetView *>(colourTexture->AsD3D11RenderTargetView(-1, -1)) : nullptr;
	}

	ID3D11DepthStencilView *Framebuffer::DepthView() const
	{
		return depthTexture ? static_cast<ID3D11DepthStencilView *>(depthTexture->AsD3D11DepthStencilView()) : nullptr;
	}

	void Framebuffer::SetViewport(DeviceContext &deviceContext, float x, float y, float w, float h)
	{
		// Rounds to the nearest pixel: a fraction of 0.5 of a width of 1279 gives 639.5, which
		// becomes 640.
		const auto whole = [](int size, float f) { return FLOAT(std::floor(float(size) * f + 0.5f)); };
		const D3D11_VIEWPORT viewport = {whole(width, x), whole(height, y), whole(width, w), whole(height, h), 0.0f, 1.0f};
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->RSSetViewports(1, &viewport);
	}

	// Picks the views, binds them, then records them. Colour with optional depth comes first,
	// depth alone second; with neither, it returns before touching the viewport or the stack, so
	// no record exists to be popped.
	void Framebuffer::Activate(DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		EnsureByValidity();
		if (!IsValid())
			VANTO_BREAK("IsValid()");
		ID3D11RenderTargetView *colour = nullptr;
		// A cubemap is rendered one face at a time, through the view of currentFace.
		if (colourTexture)
			colour = static_cast<ID3D11RenderTargetView *>(isCubemap ? colourTexture->AsD3D11RenderTargetView(currentFace, -1)
																	 : colourTexture->AsD3D11RenderTargetView(-1, -1));
		ID3D11DepthStencilView *depth = isCubemap ? nullptr : DepthView();
		if (colour)
		{
			colourActive = true;
			depthActive = depth != nullptr;
			if (context)
				context->OMSetRenderTargets(1, &colour, depth);
		}
		else if (Usable(depthTexture) && depth)
		{
			// Zero colour targets with a depth view gives a depth-only pass.
			depthActive = true;
			if (context)
				context->OMSetRenderTargets(0, nullptr, depth);
		}
		else
		{
			// A valid depth texture without a depth view has nothing to bind either.
			VANTO_BREAK_ONCE("No valid textures in framebuffer.");
			return;
		}
		SetViewport(deviceContext, 0.0f, 0.0f, 1.0f, 1.0f);
		// The record is reused between activations, so it is reset first; otherwise a depth target
		// from an earlier activation could remain beside a colour-only one.
		targetsAndViewport = TargetsAndViewport();
		targetsAndViewport.num = colour ? 1 : 0;
		targetsAndViewport.m_rt[0] = colour;
		targetsAndViewport.m_dt = depth;
		if (colour)
		{
			// A negative currentFace is recorded as 0, while face 3 of a cubemap is recorded as 3.
			targetsAndViewport.textureTargets[0] = {colourTexture, 0, isCubemap && currentFace > 0 ? currentFace : 0};
			targetsAndViewport.rtFormats[0] = colourTexture->GetFormat();
		}
		if (depth)
		{
			targetsAndViewport.depthTarget = {depthTexture, 0, 0};
			targetsAndViewport.depthFormat = depthTexture->GetFormat();
		}
		targetsAndViewport.viewport = {0, 0, width, height};
		// The stack receives a pointer to the member, not to a local, because PopOwnRecord later
		// compares addresses.
		GetFrameBufferStack().push(&targetsAndViewport);
		if (deviceContext.renderPlatform)
			deviceContext.renderPlatform->ActivateRenderTargets(deviceContext, &targetsAndViewport);
	}

	void Framebuffer::ActivateViewport(DeviceContext &deviceContext, float x, float y, float w, float h)
	{
		Activate(deviceContext);
		// This has to follow Activate, which sets the full viewport and would overwrite the
		// fractional one.
		SetViewport(deviceContext, x, y, w, h);
	}

	// Records a colour-only activation; the caller has already bound the view and set the
	// viewport. The depth fields keep their defaults, and the push goes through the render
	// platform.
	void Framebuffer::PushColourRecord(DeviceContext &deviceContext, ID3D11RenderTargetView *view)
	{
		targetsAndViewport = TargetsAndViewport();
		targetsAndViewport.num = 1;
		targetsAndViewport.m_rt[0] = view;
		// A non-null view was obtained from colourTexture, so this test also guards the
		// dereference below.
		if (view)
		{
			targetsAndViewport.textureTargets[0] = {colourTexture, 0, isCubemap && currentFace > 0 ? currentFace : 0};
			targetsAndViewport.rtFormats[0] = colourTexture->GetFormat();
		}
		targetsAndViewport.viewport = {0, 0, width, height};
		if (renderPlatform)
			renderPlatform->PushRenderTargets(deviceContext, &targetsAndViewport);
	}

	// Without a context this returns before creating textures or pushing a record, unlike the
	// overload without a rectangle, which still records the activation.
	void Framebuffer::ActivateColour(DeviceContext &deviceContext, const float viewportXYWH[4])
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		EnsureByResource();
		ID3D11RenderTargetView *view = ColourView();
		if (view)
		{
			colourActive = true;
			// For a cubemap the general view is replaced by that of the current face at mip 0.
			if (isCubemap)
				view = static_cast<ID3D11RenderTargetView *>(colourTexture->AsD3D11RenderTargetView(currentFace, 0));
			context->OMSetRenderTargets(1, &view, nullptr);
		}
		// A null rectangle means the whole framebuffer.
		const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
		const float *v = viewportXYWH ? viewportXYWH : whole;
		SetViewport(deviceContext, v[0], v[1], v[2], v[3]);
		PushColourRecord(deviceContext, view);
	}

	void Framebuffer::ActivateColour(DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		EnsureByResource();
		ID3D11RenderTargetView *view = ColourView();
		if (!view)
			return;
		if (context)
			context->OMSetRenderTargets(1, &view, nullptr);
		colourActive = true;
		SetViewport(deviceContext, 0.0f, 0.0f, 1.0f, 1.0f);
		PushColourRecord(deviceContext, view);
	}

	// Since no record is pushed, a later Deactivate succeeds only if an earlier activation left
	// this framebuffer's record on top of the stack.
	void Framebuffer::ActivateDepth(DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		EnsureByResource();
		ID3D11RenderTargetView *colour = ColourView();
		ID3D11DepthStencilView *depth = DepthView();
		context->OMSetRenderTargets(1, &colour, depth);
		depthActive = depth != nullptr;
		const D3D11_VIEWPORT viewport = {0.0f, 0.0f, FLOAT(width), FLOAT(height), 0.0f, 1.0f};
		context->RSSetViewports(1, &viewport);
	}

	// Identity is the address of targetsAndViewport, so another framebuffer with the same textures
	// or size does not match. On false the stack is untouched, and callers must leave their own
	// state alone too.
	bool Framebuffer::PopOwnRecord(DeviceContext &deviceContext)
	{
		// Popping when this framebuffer's record is not on top would unbind
		// another framebuffer's targets.
		if (!renderPlatform || GetFrameBufferStack().top() != &targetsAndViewport)
		{
			VANTO_WARN << "Deactivate: the framebuffer \"" << name << "\" is not the active one; the targets stay" << std::endl;
			return false;
		}
		renderPlatform->PopRenderTargets(deviceContext);
		return true;
	}

	void Framebuffer::Deactivate(DeviceContext &deviceContext)
	{
		if (!PopOwnRecord(deviceContext))
			return;
		// Mips are generated after the pop, once the colour texture has stopped being this
		// framebuffer's target, because they are read and written through a shader resource view
		// of it.
		if (generateMips && colourTexture)
			if (ID3D11DeviceContext *context = ContextOf(deviceContext))
				if (auto *view = static_cast<ID3D11ShaderResourceView *>(colourTexture->AsD3D11ShaderResourceView(0, -1, -1)))
					context->GenerateMips(view);
		// Reached only after a successful pop; a refused Deactivate leaves both flags as they
		// were.
		colourActive = depthActive = false;
	}

	void Framebuffer::DeactivateDepth(DeviceContext &deviceContext)
	{
		if (!ColourView())
		{
			Deactivate(deviceContext);
			return;
		}
		if (!PopOwnRecord(deviceContext))
			return;
		// The old record is popped before this call because ActivateColour refills the same member
		// and pushes it again. The stack ends at its former height, and a later Deactivate still
		// has one record to pop.
		ActivateColour(deviceContext);
		depthActive = false;
	}

	void Framebuffer::Clear(DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int mask)
	{
		EnsureByValidity();
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		const FLOAT colour[4] = {r, g, b, a};
		if (isCubemap && colourTexture)
		{
			const int mipCount = std::max(colourTexture->GetMipCount(), 1);
			// Each cube has six layers, so an array of 2 gives 12. A negative currentFace clears
			// them all, whereas currentFace 4 clears layer 4 alone, in both cases at every mip
			// level.
			const int layers = std::max(colourTexture->GetArraySize(), 1) * 6;
			const int first = currentFace < 0 ? 0 : currentFace;
			const int last = currentFace < 0 ? layers : currentFace + 1;
			for (int layer = first; layer < last; ++layer)
				for (int mip = 0; mip < mipCount; ++mip)
					if (auto *view = static_cast<ID3D11RenderTargetView *>(colourTexture->AsD3D11RenderTargetView(layer, mip)))
						context->ClearRenderTargetView(view, colour);
		}
		else if (ID3D11RenderTargetView *view = ColourView())
			context->ClearRenderTargetView(view, colour);
		// A non-zero mask is passed on as D3D11 clear flags, and stencil is cleared to 0. This
		// also applies to a cubemap's depth texture, although Activate does not bind it.
		if (ID3D11DepthStencilView *view = DepthView())
			context->ClearDepthStencilView(view, UINT(mask == 0 ? D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL : mask), depth, 0);
	}

	void Framebuffer::ClearColour(DeviceContext &deviceContext, float r, float g, float b, float a)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context || !colourTexture)
			return;
		const FLOAT colour[4] = {r, g, b, a};
		// A cubemap has faces 0 to 5 cleared whatever currentFace is, unlike in Clear.
		for (int face = 0; face < (isCubemap ? 6 : 1); ++face)
			if (auto *view = static_cast<ID3D11RenderTargetView *>(isCubemap ? colourTexture->AsD3D11RenderTargetView(face, -1)
																			 : colourTexture->AsD3D11RenderTargetView(-1, -1)))
				context->ClearRenderTargetView(view, colour);
	}

	// Clears stencil to 0 together with depth, and does nothing when there is no depth view yet.
	void Framebuffer::ClearDepth(DeviceContext &deviceContext, float depth)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (ID3D11DepthStencilView *view = DepthView(); context && view)
			context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, depth, 0);
	}

	void Framebuffer::SetAntialiasing(int numSamples)
	{
		// Setting the current count again must not throw away the textures and their contents.
		if (numSamples == numAntialiasingSamples)
			return;
		numAntialiasingSamples = numSamples;
		InvalidateDeviceObjects();
	}
}
