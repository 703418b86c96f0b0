// The weather renderer's diagnostic overlays and its cubemap export.
#include "Weather/BaseWeatherRenderer.h"

#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"

#include <numbers>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::Texture;
	using crossplatform::Viewport;

	// Draws whichever overlays are switched on, each needing both its flag and its renderer, so a
	// missing sky, cloud or rain renderer just leaves its overlay out. The calls run in a fixed
	// order and several share the lower left quarter, so a later one draws over an earlier one.
	void BaseWeatherRenderer::RenderOverlays(DeviceContext &deviceContext, int viewId)
	{
		if (!renderPlatform)
			return;
		crossplatform::ProfileScope scope(deviceContext, "Weather Overlays");
		const Viewport vp = renderPlatform->GetViewport(deviceContext, 0);
		// Overlays are laid out in quarters of the current viewport: 1920 by 1080 gives hw 960 and
		// hh 540.
		const int hw = vp.w / 2, hh = vp.h / 2;
		const bool portrait = vp.w < vp.h;
		if (showFades && skyRenderer)
		{
			// At 1920 by 1080 the fades start at (960, 8), in the upper right quarter. A 1080 by
			// 1920 viewport puts them at (8, 960) instead, where the lower left overlays may cover
			// them.
			if (portrait)
				skyRenderer->RenderFades(deviceContext, viewId, 8, hh, hw, hh);
			else
				skyRenderer->RenderFades(deviceContext, viewId, hw, 8, hw, hh);
		}
		if (show3DCloudTextures && cloudRenderer)
		{
			cloudRenderer->RenderCrossSections(deviceContext, 0, 0, hw, hh);
			cloudRenderer->RenderNoiseTextures(deviceContext, 0, hh, hw, hh);
		}
		if (show2DCloudTextures && cloud2DRenderer)
			cloud2DRenderer->RenderCrossSections(deviceContext, 0, hh, hw, hh);
		if (showRainTextures && precipitationRenderer)
			precipitationRenderer->RenderOverlay(deviceContext, 0, hh, hw, hh);
		if (showCompositing)
			RenderCompositingOverlay(deviceContext, 0, hh, hw, hh, viewId);
	}

	// Lays out the intermediate textures of one view as captioned panels, reading what the last
	// Render of that view left in its framebuffer and scattering volume.
	void BaseWeatherRenderer::RenderCompositingOverlay(DeviceContext &deviceContext, int x, int y, int width, int height, int viewId)
	{
		if (!renderPlatform)
			return;
		// A negative or unknown id falls back to the context's own view, so the lookups below use
		// a resolved id.
		if (viewId < 0 || !HasView(viewId))
			viewId = deviceContext.viewStruct.view_id;
		TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
		// A panel is a ninth of the area. With x 0, y 540, width 960 and height 540, cw is 320 and
		// ch 180, which puts "Volume" at (320, 720).
		const int cw = width / 3, ch = height / 3;
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, shade[4] = {0.0f, 0.0f, 0.0f, 0.5f};
		struct Panel
		{
			int x, y;
			Texture *texture;
			vec4 multiplier;
			const char *caption;
		};
		// This may be null, with no atmospherics renderer or no volume for the view; the volume's
		// panels then have no texture.
		const sky::ScatteringVolume *volume = atmosphericsRenderer ? atmosphericsRenderer->FindScatteringVolume(viewId) : nullptr;
		const Panel panels[] = {
			{x, y + ch, fb->GetLightpassTexture(), vec4(1.0f, 1.0f, 1.0f, 1.0f), "Lightpass"},
			{x + cw, y, fb->GetFramebuffer(0), vec4(1.0f, 1.0f, 1.0f, 1.0f), "Lo-Res Cubemap Array"},
			{x + 3 * cw, y, fb->GetFramebuffer(2), vec4(0.0f, 0.0f, 1.0f, 0.5f), "Near-Far"},
			{x + cw, y + ch, volume ? volume->worldspaceInscatterTexture : nullptr, vec4(1.0f, 1.0f, 1.0f, 1.0f), "Volume"},
			{x + cw, y + 2 * ch, volume ? volume->lightspaceGodraysTexture : nullptr, vec4(1.0f, 1.0f, 1.0f, 1.0f), "Godrays"},
			{x + 2 * cw, y + ch, fb->GetFramebuffer(3), vec4(1.0f, 1.0f, 1.0f, 1.0f), "2D"}};
		for (const Panel &p : panels)
		{
			if (p.texture)
				renderPlatform->DrawTexture(deviceContext, p.x, p.y, cw, ch, p.texture, p.multiplier, false, 1.0f);
			// The caption is printed even without a texture, so an empty panel still says what is
			// absent.
			renderPlatform->Print(deviceContext, p.x, p.y, p.caption, white, shade);
		}
		// The god-ray map is centred on the camera: the debug effect's radial view shows it.
		crossplatform::Effect *debug = renderPlatform->GetDebugEffect();
		crossplatform::EffectTechnique *radial = debug ? debug->GetTechniqueByName("radial") : nullptr;
		// This panel has its own path because it needs a technique of the debug effect, which may
		// be missing, as well as a valid temporary texture.
		if (radial && volume && volume->tempTexture && volume->tempTexture->IsValid())
		{
			debug->SetTexture(deviceContext, "imageTexture", volume->tempTexture);
			renderPlatform->DrawQuad(deviceContext, x + 2 * cw, y + 2 * ch, cw, ch, debug, radial, "noblend");
			debug->UnbindTextures(deviceContext);
		}
		renderPlatform->Print(deviceContext, x + 2 * cw, y + 2 * ch, "Godrays temp", white, shade);
	}

	// Draws nothing itself: it loads the HDR effect with the view's near-far texture and the
	// constants for reading depth. The rectangle is ignored. hdrConstants is shared with
	// CompositeAtmospherics, which sets these same fields again before its own draw.
	void BaseWeatherRenderer::PrepareDepthDebug(DeviceContext &deviceContext, int, int, int, int, int viewId)
	{
		if (!hdrEffect || !environment || !environment->skyKeyframer)
			return;
		if (viewId < 0 || !HasView(viewId))
			viewId = deviceContext.viewStruct.view_id;
		TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
		hdrEffect->SetTexture(deviceContext, depthTextureSlot, fb->GetFramebuffer(2));
		const crossplatform::Frustum &f = deviceContext.viewStruct.frustum;
		hdrConstants.tanHalfFov = vec4(f.tanHalfHorizontalFov, f.tanHalfVerticalFov, f.horizontalOffset, f.verticalOffset);
		// The fade distance is in kilometres and is passed in metres, as the composite does.
		hdrConstants.depthToLinFadeDistParams =
			crossplatform::GetDepthToDistanceParameters(deviceContext.viewStruct, GetMaxFadeDistanceKm() * 1000.0f);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
	}

	// Renders the sky and clouds around the origin into six faces through the ordinary Render
	// path, then saves them as one texture. Renderer settings changed for this are put back at the
	// end.
	void BaseWeatherRenderer::SaveCubemap(crossplatform::RenderPlatform *platform, const char *filename, float exposure, float gamma)
	{
		if (!platform || !filename)
			return;
		DeviceContext context = platform->GetImmediateContext();
		crossplatform::BaseFramebuffer *fb = platform->CreateFramebuffer("saved");
		// Leaving here is harmless because no renderer setting has changed yet. Past this point a
		// return would have to restore the atmospherics switch and the slice count, and delete the
		// framebuffer.
		if (!fb)
			return;
		fb->SetAsCubemap(savedCubemapFaceSize, 1, crossplatform::PixelFormat(1));
		fb->RestoreDeviceObjects(platform);
		// A view of its own, so that no host view's low-resolution targets are
		// resized; the ordinary clean-up drops it once it goes unused.
		context.viewStruct.view_id = kSavedCubemapViewId;
		// The air comes from the sky's fades at the cube's centre: a host
		// view's scattering volume does not surround it.
		const bool atmospherics = atmosphericsRenderer && atmosphericsRenderer->IsEnabled();
		if (atmosphericsRenderer)
			atmosphericsRenderer->SetEnabled(false);
		// No shader recompile here: work recorded earlier in the frame still
		// uses the cloud effects' pipelines.
		int slices = 0;
		if (cloudRenderer)
		{
			// The old count is read before it is overwritten, so that it can be restored after the
			// last face.
			slices = cloudRenderer->GetNumSlices(kSavedCubemapViewId);
			cloudRenderer->SetNumSlices(kSavedCubemapViewId, BaseCloudRenderer::kMaxSlices);
		}
		// A quarter turn both ways makes each face 90 degrees square, so six faces cover every
		// direction without gaps.
		const float quarterTurn = std::numbers::pi_v<float> / 2.0f;
		const float origin[3] = {0.0f, 0.0f, 0.0f};
		// The host's celestial flags; no depth to blend with.
		const RenderFlags flags = (kStandardRenderFlags & ~DepthBlending) | Cubemap;
		for (int face = 0; face < 6; face++)
		{
			fb->SetCubeFace(face);
			// The face must be bound before Render, which takes its viewport from the context and
			// uses the width as the cloud resolution for a cubemap.
			fb->Activate(context);
			// The composite adds to the target and multiplies it by the clouds'
			// transmittance: the face starts black.
			fb->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
			// Edited in place, since Render and its helpers read the context's view as well as the
			// one passed; here both are the same object.
			crossplatform::ViewStruct &view = context.viewStruct;
			view.proj = crossplatform::MakeDepthReversedProjectionMatrix(quarterTurn, quarterTurn, 1.0f, 600000.0f);
			crossplatform::GetCubeMatrixAtPosition(view.view, face, origin, false, true);
			// Init follows both matrices: the composite also reads the inverse view-projection,
			// frustum and camera position, which are not set by hand here.
			crossplatform::ViewStruct::Init(view);
			// Render makes the face's fades and clears the view's cloud
			// targets before the composite reads them.
			Render(context, &view, flags, exposure, gamma, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
			fb->Deactivate(context);
		}
		platform->SaveTexture(fb->GetTexture(), filename);
		if (cloudRenderer)
			cloudRenderer->SetNumSlices(kSavedCubemapViewId, slices);
		if (atmosphericsRenderer)
			atmosphericsRenderer->SetEnabled(atmospherics);
		// The framebuffer is created and owned here, and its texture is needed until the save
		// above.
		delete fb;
	}
}
