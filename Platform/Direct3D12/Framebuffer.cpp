/*
 * Binds a colour and a depth texture as one entry on the platform's target stack and keeps the
 * platform's sample description in step with them. Activate creates the textures if neither is
 * valid, fills targetsAndViewport, pushes it and saves the sample description; Deactivate pops it
 * and puts that description back. colourActive and depthActive record what is bound, and Clear
 * uses them to decide whether it must activate for itself. Only one description is saved and
 * activations are not counted, so each Activate needs its Deactivate before the next.
 */
#include "Platform/Direct3D12/Framebuffer.h"
#include "Platform/Direct3D12/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		RenderPlatform *PlatformOf(DeviceContext &deviceContext) { return dynamic_cast<RenderPlatform *>(deviceContext.renderPlatform); }

		ID3D12GraphicsCommandList *ListOf(DeviceContext &deviceContext)
		{
			return static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		}
	}

	Framebuffer::Framebuffer(const char *n) : BaseFramebuffer(n) { targetsAndViewport = TargetsAndViewport(); }

	// Qualified because a virtual call made during destruction would not reach a more derived
	// override anyway.
	Framebuffer::~Framebuffer() { BaseFramebuffer::InvalidateDeviceObjects(); }

	bool Framebuffer::HasValidColour() const { return colourTexture && colourTexture->IsValid(); }

	bool Framebuffer::HasValidDepth() const { return depthTexture && depthTexture->IsValid(); }

	void Framebuffer::Activate(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = PlatformOf(deviceContext);
		if (!HasValidColour() && !HasValidDepth())
			CreateBuffers();
		// Checked again because CreateBuffers may have left both textures invalid; nothing has
		// been pushed yet, so the active flags stay as they were.
		if (!platform || (!HasValidColour() && !HasValidDepth()))
		{
			VANTO_BREAK("IsValid()");
			return;
		}
		// Starts from an empty description, so a depth target or format from an earlier activation
		// cannot linger when that texture is no longer valid.
		targetsAndViewport = TargetsAndViewport();
		if (HasValidColour())
		{
			targetsAndViewport.num = 1;
			// A cubemap is drawn one face at a time, and a negative currentFace falls back to face
			// 0. The face stored in textureTargets follows the same choice: 3 gives 3, and -1
			// gives 0.
			targetsAndViewport.m_rt[0] = isCubemap ? colourTexture->AsD3D12RenderTargetView(currentFace < 0 ? 0 : currentFace, 0)
												   : colourTexture->AsD3D12RenderTargetView(-1, -1);
			targetsAndViewport.rtFormats[0] = colourTexture->GetFormat();
			targetsAndViewport.textureTargets[0] = {colourTexture, 0, isCubemap && currentFace > 0 ? currentFace : 0};
			// A colour texture without targets binds none.
			if (!targetsAndViewport.m_rt[0])
				targetsAndViewport.num = 0;
		}
		if (HasValidDepth())
		{
			targetsAndViewport.m_dt = depthTexture->AsD3D12DepthStencilView();
			targetsAndViewport.depthFormat = depthTexture->GetFormat();
			targetsAndViewport.depthTarget = {depthTexture, 0, 0};
		}
		targetsAndViewport.viewport = {0, 0, width, height};
		platform->ActivateRenderTargets(deviceContext, &targetsAndViewport);
		savedSampleDesc = platform->GetCurrentSampleDesc();
		// A sample count of 0 becomes 1, the least Direct3D accepts for a target. A framebuffer
		// with depth alone also gets 1, whatever its depth texture has.
		const int samples = HasValidColour() ? colourTexture->GetSampleCount() : 0;
		platform->SetCurrentSampleDesc(samples == 0 ? 1 : samples, 0);
		colourActive = true;
		// Taken from the view rather than the texture, so a valid depth texture that gives no view
		// does not count as active.
		depthActive = targetsAndViewport.m_dt != nullptr;
	}

	void Framebuffer::ActivateDirect(DeviceContext &deviceContext) { Activate(deviceContext); }

	void Framebuffer::Deactivate(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = PlatformOf(deviceContext);
		if ((!colourActive && !depthActive) || !platform)
		{
			VANTO_WARN << "Deactivate was called on an already deactivated FBO. \n" << std::flush;
			return;
		}
		platform->DeactivateRenderTargets(deviceContext);
		colourActive = depthActive = false;
		platform->SetCurrentSampleDesc(int(savedSampleDesc.Count), int(savedSampleDesc.Quality));
	}

	void Framebuffer::DeactivateDepth(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = PlatformOf(deviceContext);
		if (!HasValidDepth() || !depthActive || !platform)
		{
			VANTO_WARN << "This FBO wasn't creted with depth or depth is not active.\n" << std::flush;
			return;
		}
		// The pushed entry is replaced by one without depth, so the stack keeps its height and a
		// later Deactivate still pops exactly once. The sample description is left alone for that
		// Deactivate to restore.
		platform->DeactivateRenderTargets(deviceContext);
		targetsAndViewport.m_dt = nullptr;
		targetsAndViewport.depthFormat = PixelFormat::UNKNOWN;
		targetsAndViewport.depthTarget = {};
		platform->ActivateRenderTargets(deviceContext, &targetsAndViewport);
		depthActive = false;
	}

	void Framebuffer::Clear(DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int)
	{
		if (!HasValidColour() && !HasValidDepth())
			CreateBuffers();
		// An active framebuffer without depth is not activated again on top of itself.
		const bool activate = !colourActive && !depthActive;
		if (activate)
			Activate(deviceContext);
		// Both clears look at the textures, not at the active flags, so depth is cleared even
		// after DeactivateDepth has unbound it.
		ClearColour(deviceContext, r, g, b, a);
		ClearDepth(deviceContext, depth);
		if (activate)
			Deactivate(deviceContext);
	}

	void Framebuffer::ClearColour(DeviceContext &deviceContext, float r, float g, float b, float a)
	{
		ID3D12GraphicsCommandList *list = ListOf(deviceContext);
		if (!list || !HasValidColour())
			return;
		const float colour[4] = {r, g, b, a};
		// All six faces of a cubemap are cleared, whichever one currentFace selects for drawing.
		for (int face = 0; face < (isCubemap ? 6 : 1); ++face)
		{
			const auto *view = static_cast<const D3D12_CPU_DESCRIPTOR_HANDLE *>(isCubemap ? colourTexture->AsD3D12RenderTargetView(face, 0)
																						   : colourTexture->AsD3D12RenderTargetView(-1, -1));
			if (view)
				list->ClearRenderTargetView(*view, colour, 0, nullptr);
		}
	}

	void Framebuffer::ClearDepth(DeviceContext &deviceContext, float depth)
	{
		ID3D12GraphicsCommandList *list = ListOf(deviceContext);
		if (!list || !HasValidDepth())
			return;
		// Only the depth plane is cleared; the stencil value passed is ignored without its flag.
		if (const auto *view = static_cast<const D3D12_CPU_DESCRIPTOR_HANDLE *>(depthTexture->AsD3D12DepthStencilView()))
			list->ClearDepthStencilView(*view, D3D12_CLEAR_FLAG_DEPTH, depth, 0, 0, nullptr);
	}

	void Framebuffer::SetAntialiasing(int numSamples)
	{
		if (numSamples == numAntialiasingSamples)
			return;
		// The new count is stored before the textures are invalidated. Once neither is valid, the
		// next Activate or Clear calls CreateBuffers.
		numAntialiasingSamples = numSamples;
		InvalidateDeviceObjects();
	}
}
