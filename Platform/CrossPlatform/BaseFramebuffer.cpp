/*
 * Manages a colour and a depth texture that are either made here or borrowed from a caller, and
 * keeps the render-target stack and default targets that all framebuffers share. The external
 * flags decide ownership: a borrowed texture is neither deleted nor resized here. Size and format
 * setters only store values and drop device objects; CreateBuffers makes them again later. It
 * needs a platform, given by RestoreDeviceObjects, and a non-zero size.
 */
#include "Platform/CrossPlatform/BaseFramebuffer.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Base/StoreIfChanged.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::crossplatform
{
	BaseFramebuffer::BaseFramebuffer(const char *n)
	{
		if (n)
			name = n;
	}

	BaseFramebuffer::~BaseFramebuffer()
	{
		// Derived parts are already gone when this runs, so the call names this class's own
		// version.
		BaseFramebuffer::InvalidateDeviceObjects();
	}

	RenderTargetStack &BaseFramebuffer::GetFrameBufferStack()
	{
		static RenderTargetStack stack;
		return stack;
	}

	TargetsAndViewport &BaseFramebuffer::GetDefaultRenderTargets()
	{
		static TargetsAndViewport defaults;
		return defaults;
	}

	TargetsAndViewport &BaseFramebuffer::GetCurrentTargets()
	{
		// An empty stack gives null, and the defaults then stand in. The result is a reference to
		// shared state, so writing through it affects every framebuffer.
		TargetsAndViewport *top = GetFrameBufferStack().top();
		return top ? *top : GetDefaultRenderTargets();
	}

	PixelFormat BaseFramebuffer::GetCurrentTargetFormat()
	{
		const TargetsAndViewport &targets = GetCurrentTargets();
		// The texture's own format wins over the recorded one, which serves targets known only by
		// their raw view.
		if (const Texture *t = targets.textureTargets[0].texture)
			return t->GetFormat();
		return targets.rtFormats[0];
	}

	void BaseFramebuffer::setDefaultRenderTargets(void *colourTarget, void *depthTarget, int left, int top, int right, int bottom,
												  Texture **textures, int numTextures, Texture *depthTex)
	{
		TargetsAndViewport &d = GetDefaultRenderTargets();
		// Starts from a blank record so that textures and formats of an earlier call do not linger
		// when this one passes fewer or none.
		d = TargetsAndViewport();
		if (textures)
		{
			for (int i = 0; i < numTextures && i < 8; i++)
			{
				d.textureTargets[i] = {textures[i], 0, 0};
				if (textures[i])
					d.rtFormats[i] = textures[i]->GetFormat();
			}
			d.depthTarget = {depthTex, 0, 0};
			if (depthTex)
				d.depthFormat = depthTex->GetFormat();
		}
		d.num = 1;
		d.m_rt[0] = colourTarget;
		d.m_rt[1] = d.m_rt[2] = d.m_rt[3] = nullptr;
		d.m_dt = depthTarget;
		// Corners become an origin and a size: left 100 and right 900 give a width of 800.
		d.viewport = {left, top, right - left, bottom - top};
	}

	void BaseFramebuffer::ReleaseOwnedTextures()
	{
		if (!externalColour)
		{
			base::DeleteAndNull(colourTexture);
		}
		if (!externalDepth)
		{
			base::DeleteAndNull(depthTexture);
		}
	}

	bool BaseFramebuffer::RestoreDeviceObjects(RenderPlatform *platform)
	{
		renderPlatform = platform;
		// Old textures are deleted before new ones are assigned, or their pointers would be lost.
		// Borrowed textures keep their pointers and are not replaced.
		ReleaseOwnedTextures();
		if (platform)
		{
			if (!externalColour)
				colourTexture = platform->CreateTexture("BaseFramebufferColour");
			if (!externalDepth)
				depthTexture = platform->CreateTexture("BaseFramebufferDepth");
		}
		return CreateBuffers();
	}

	void BaseFramebuffer::InvalidateDeviceObjects()
	{
		ReleaseOwnedTextures();
		// Owned pointers are already null here; these lines let go of borrowed textures without
		// deleting them.
		colourTexture = nullptr;
		depthTexture = nullptr;
	}

	bool BaseFramebuffer::IsValid() const
	{
		// Tests only that a texture object exists, not that it has device objects.
		return colourTexture != nullptr || depthTexture != nullptr;
	}

	void BaseFramebuffer::SetExternalTextures(Texture *colour, Texture *depth)
	{
		if (colour == colourTexture && depth == depthTexture)
		{
			if (!colour)
				return;
			// The same texture object may have been resized by its owner, so matching pointers
			// alone are not enough to return early.
			if (colour->GetWidth() == width && colour->GetLength() == height)
				return;
		}
		// An owned texture is deleted only when it is being replaced. If the caller hands back the
		// very same one, it survives and now counts as borrowed.
		if (!externalColour && colourTexture != colour)
			delete colourTexture;
		if (!externalDepth && depthTexture != depth)
			delete depthTexture;
		colourTexture = colour;
		depthTexture = depth;
		externalColour = true;
		externalDepth = true;
		if (colour)
		{
			width = colour->GetWidth();
			height = colour->GetLength();
			isCubemap = colour->GetDepth() == 6;
		}
		else if (depth)
		{
			width = depth->GetWidth();
			height = depth->GetLength();
		}
	}

	// Sorts the state into three cases: Unsized when size or platform is lacking, Ready when there
	// is nothing to do, and Make when CreateBuffers must go on.
	BaseFramebuffer::BufferWork BaseFramebuffer::PrepareBuffers()
	{
		if (width == 0 || height == 0)
			return BufferWork::Unsized;
		if (!renderPlatform)
		{
			VANTO_BREAK("renderPlatform should not be NULL here");
			return BufferWork::Unsized;
		}
		// One valid texture is enough for Ready, so a framebuffer with only colour or only depth
		// is not rebuilt on each call.
		if ((colourTexture && colourTexture->IsValid()) || (depthTexture && depthTexture->IsValid()))
			return BufferWork::Ready;
		if (colourTexture)
			colourTexture->InvalidateDeviceObjects();
		if (depthTexture)
			depthTexture->InvalidateDeviceObjects();
		return BufferWork::Make;
	}

	bool BaseFramebuffer::CreateBuffers()
	{
		// Ready returns true and Unsized false; past this line the platform is set and neither
		// texture is valid.
		if (const BufferWork work = PrepareBuffers(); work != BufferWork::Make)
			return work == BufferWork::Ready;
		if (!colourTexture)
			colourTexture = renderPlatform->CreateTexture(("BaseFramebufferColour" + name).c_str());
		if (!depthTexture)
			depthTexture = renderPlatform->CreateTexture(("BaseFramebufferDepth" + name).c_str());
		// A format whose value is 0 means that this buffer is not wanted, so its texture object
		// stays without storage.
		if (!externalColour && int(colourFormat) != 0 && colourTexture)
		{
			if (isCubemap)
				colourTexture->ensureTextureArraySizeAndFormat(renderPlatform, width, height, 1, mips, colourFormat, false, true, true);
			else
				colourTexture->ensureTexture2DSizeAndFormat(renderPlatform, width, height, colourFormat, false, true, false,
															numAntialiasingSamples, 0, false, clearColour, clearDepth, unsigned(clearStencil));
		}
		if (!externalDepth && int(depthFormat) != 0 && depthTexture)
			depthTexture->ensureTexture2DSizeAndFormat(renderPlatform, width, height, depthFormat, false, false, true,
													   numAntialiasingSamples, 0, false, vec4(0.0f, 0.0f, 0.0f, 0.0f), clearDepth, unsigned(clearStencil));
		return true;
	}

	void BaseFramebuffer::SetFormat(PixelFormat format)
	{
		// Setting the same format again costs nothing; only a real change drops the colour
		// texture's device objects.
		if (base::StoreIfChanged(colourFormat, format) && colourTexture)
			colourTexture->InvalidateDeviceObjects();
	}

	void BaseFramebuffer::SetDepthFormat(PixelFormat format)
	{
		if (base::StoreIfChanged(depthFormat, format) && depthTexture)
			depthTexture->InvalidateDeviceObjects();
	}

	bool BaseFramebuffer::StoreSize(int w, int h, int m)
	{
		if (w == width && h == height && m == mips)
			return false;
		width = w;
		height = h;
		mips = m;
		return true;
	}

	void BaseFramebuffer::SetWidthAndHeight(int w, int h, int m)
	{
		if (!StoreSize(w, h, m))
			return;
		// Both textures are invalidated together, because PrepareBuffers reports Ready while
		// either one is still valid.
		if (colourTexture)
			colourTexture->InvalidateDeviceObjects();
		if (depthTexture)
			depthTexture->InvalidateDeviceObjects();
	}

	void BaseFramebuffer::SetAsCubemap(int faceSize, int numMips, PixelFormat format)
	{
		// Faces are square, so one length serves as width and height. Storage is not made here but
		// by a later CreateBuffers.
		SetWidthAndHeight(faceSize, faceSize, numMips);
		SetFormat(format);
		isCubemap = true;
	}

	void BaseFramebuffer::SetCubeFace(int face)
	{
		// The mismatch is only reported; the face is stored either way.
		if (!isCubemap)
			VANTO_BREAK_ONCE("Setting cube face on non-cubemap framebuffer");
		currentFace = face;
	}
}
