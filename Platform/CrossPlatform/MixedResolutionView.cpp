/*
 * Creates and releases the device objects behind one view: a framebuffer for its HDR image and a
 * texture for the resolved copy. RestoreDeviceObjects deletes the old pair before making a new
 * one, so it can be called again. It reads the external flag while doing so, so the flag has to be
 * set first to shape the new framebuffer.
 */
#include "Platform/CrossPlatform/MixedResolutionView.h"
#include "Base/DeleteAndNull.h"
#include "Base/StoreIfChanged.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::crossplatform
{
	MixedResolutionView::~MixedResolutionView()
	{
		InvalidateDeviceObjects();
	}

	void MixedResolutionView::DeleteObjects()
	{
		base::DeleteAndNull(hdrFramebuffer, resolvedTexture);
	}

	void MixedResolutionView::RestoreDeviceObjects(RenderPlatform *platform)
	{
		renderPlatform = platform;
		DeleteObjects();
		if (!renderPlatform)
			return;
		hdrFramebuffer = renderPlatform->CreateFramebuffer("hdrFramebuffer");
		resolvedTexture = renderPlatform->CreateTexture("Resolved");
		if (useExternalFramebuffer || !hdrFramebuffer)
			return;
		// Sized later by the renderer, so no texture is allocated yet.
		hdrFramebuffer->RestoreDeviceObjects(renderPlatform);
		hdrFramebuffer->SetTargetFlags(true, true);
		hdrFramebuffer->SetFormat(PixelFormat::RGBA_16_FLOAT);
		hdrFramebuffer->SetDepthFormat(PixelFormat::D_32_FLOAT);
	}

	void MixedResolutionView::InvalidateDeviceObjects()
	{
		if (hdrFramebuffer)
			hdrFramebuffer->InvalidateDeviceObjects();
		if (resolvedTexture)
			resolvedTexture->InvalidateDeviceObjects();
		DeleteObjects();
	}

	// Only records the size; the framebuffer is not resized here.
	void MixedResolutionView::SetResolution(int width, int height)
	{
		if (width != screenWidth || height != screenHeight)
		{
			screenWidth = width;
			screenHeight = height;
		}
	}

	void MixedResolutionView::SetUseExternalFramebuffer(bool external)
	{
		// The store is the left operand, so the flag is kept even before a framebuffer exists.
		if (base::StoreIfChanged(useExternalFramebuffer, external) && hdrFramebuffer)
			hdrFramebuffer->InvalidateDeviceObjects();
	}

	Texture *MixedResolutionView::GetResolvedHDRBuffer()
	{
		if (!hdrFramebuffer)
			return nullptr;
		// A single sample needs no resolve, so the framebuffer's own texture is the result; with 4
		// samples it is resolvedTexture, which nothing here fills.
		if (hdrFramebuffer->numAntialiasingSamples < 2)
			return hdrFramebuffer->GetTexture();
		return resolvedTexture;
	}
}
