// The frame owner's diagnostic overlays: the skylight cubemaps with their
// spherical-harmonic coefficients, the weather renderer's own overlays, the
// compositing panel of a view's two-resolution framebuffer, the lightning
// overlay of the active storm and a caption with the view id.
#include "Frame/CelvaneRenderer.h"

#include "Base/StringFormat.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Weather/LightningRenderer.h"
#include "Frame/Skylight.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Weather/BaseWeatherRenderer.h"

namespace vanto::clouds
{
	namespace
	{
		const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		const float kOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
		const float kSemiBlack[4] = {0.0f, 0.0f, 0.0f, 0.75f};

		// The skylight display's mip advances every this many calls; shared by
		// all views and frame owners of the process.
		constexpr int kFramesPerMip = 30;
		int skylightCountdown = kFramesPerMip;
		int skylightMipCounter = 0;
	}

	// The last two parameters, exposure and gamma at the call in RenderView, are ignored.
	void CelvaneRenderer::RenderOverlays(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, float, float)
	{
		// More switches turned off than on count as none.
		if (overlayCount <= 0)
		{
			// Written back so that the next switch turned on counts from zero; from -1 it would
			// only reach 0 and show nothing.
			overlayCount = 0;
			return;
		}
		if (!renderPlatform)
			return;
		// A setting of -1 follows the view being drawn; any other value pins the weather overlays
		// and the caption to that view.
		const int viewId = compositingViewId == -1 ? deviceContext.viewStruct.view_id : compositingViewId;
		crossplatform::ProfileScope overlays(deviceContext, "Overlays");
		if (showCubemaps)
			RenderSkylightOverlays(deviceContext);
		{
			crossplatform::ProfileScope tools(deviceContext, "Cloud Tools");
		}
		if (weatherRenderer)
		{
			weatherRenderer->RenderOverlays(deviceContext, viewId);
			crossplatform::ProfileScope other(deviceContext, "Other");
			{
				crossplatform::ProfileScope first(deviceContext, "1");
				const crossplatform::Viewport viewport = renderPlatform->GetViewport(deviceContext, 0);
				const int w2 = viewport.w / 2, h2 = viewport.h / 2;
				// The panel takes the right half from y = 0 down to mid-height: in a 1920 x 1080
				// viewport it starts at 960, 0 and measures 960 x 540.
				if (weatherRenderer->GetShowCompositing())
					RenderCompositingPanels(deviceContext, depthTexture, viewport, w2, 0, w2, h2);
			}
			crossplatform::ProfileScope second(deviceContext, "2");
		}
		if (showLightningOverlay && weatherRenderer && environment && environment->cloudKeyframer && environment->skyKeyframer)
		{
			if (LightningRenderer *lightning = weatherRenderer->GetLightningRenderer())
			{
				// The storm is looked up at the sky keyframer's time, which is why both keyframers
				// are required above.
				const Storm *storm = environment->cloudKeyframer->GetStormAtTime(environment->skyKeyframer->GetTime());
				lightning->RenderOverlay(deviceContext, storm);
			}
		}
		if (terrainRenderer)
			terrainRenderer->RenderOverlays(deviceContext);
		// Printed last so that no other overlay covers it.
		renderPlatform->Print(deviceContext, 35, 35, base::stringFormat("Viewport %d", viewId).c_str(), kWhite, kSemiBlack);
	}

	void CelvaneRenderer::RenderSkylightOverlays(crossplatform::DeviceContext &deviceContext)
	{
		// Panel positions in viewport fractions, -1 to 1 across, y upwards.
		constexpr float kSize = 0.2f;
		float x = -0.7f, y = 0.6f;
		const crossplatform::Viewport viewport = renderPlatform->GetViewport(deviceContext, 0);
		// Counted per call and not per skylight: starting from 30, the thirtieth call reaches 0,
		// moves to the next mip and starts again.
		if (--skylightCountdown <= 0)
		{
			skylightMipCounter++;
			skylightCountdown = kFramesPerMip;
		}
		for (const auto &[id, skylight] : skylights)
		{
			crossplatform::BaseFramebuffer *framebuffer = skylight ? skylight->GetCubemapFramebuffer() : nullptr;
			crossplatform::Texture *cubemap = framebuffer ? framebuffer->GetTexture() : nullptr;
			// A skylight without a cubemap takes no place in the layout, as the position only
			// moves at the end of the loop.
			if (!cubemap)
				continue;
			// At least 1, so the remainder below never divides by zero. With 5 mips a counter of 7
			// shows mip 2.
			const int mips = cubemap->GetMipCount() > 0 ? cubemap->GetMipCount() : 1;
			const int mip = skylightMipCounter % mips;
			// The left cube stays at the top mip while the right one steps through the chain.
			renderPlatform->DrawCubemap(deviceContext, cubemap, x, y, kSize, 1.0f, 1.0f, 0.0f);
			renderPlatform->DrawCubemap(deviceContext, cubemap, x + kSize, y, kSize, 1.0f, 1.0f, float(mip));

			// Room for sixteen RGB triples, the most a skylight keeps.
			float coefficients[16 * 3] = {};
			skylight->ReadCoefficients(deviceContext, coefficients, std::size(coefficients));
			// Converts fractions to pixels, with y turned to run downwards and lowered by one
			// panel. In a 1920 x 1080 viewport the first panel's -0.7, 0.6 becomes about 288, 324.
			const int px = int((x / 2.0f + 0.5f) * float(viewport.w));
			const int py = int((0.5f - (y - kSize) / 2.0f) * float(viewport.h));
			const int s = int(float(viewport.w) * kSize);
			renderPlatform->DrawTexture(deviceContext, px, py, s, s, cubemap, crossplatform::vec4(1.0f, 1.0f, 1.0f, 1.0f), false, 1.0f);
			// The first nine coefficients as bands of 1, 3 and 5.
			int k = 0;
			for (int band = 0; band < 3; band++)
				for (int m = 0; m < 2 * band + 1; m++, k++)
				{
					// Three floats per coefficient: the first of band 2 has k = 4 and starts at
					// index 12.
					const float *c = coefficients + 3 * k;
					renderPlatform->Print(deviceContext, px + 120 * m, py + 15 * band,
										  base::stringFormat("%2.2f %2.2f %2.2f", c[0], c[1], c[2]).c_str(), kOrange, kSemiBlack);
				}
			// Each step is 0.402. The first column starts at 0.6 and holds four panels before y
			// falls to -1.008; later ones start at 0.8 and hold five.
			y -= kSize * 2.01f;
			if (y < -1.0f)
			{
				y = 0.8f;
				x += 0.25f;
			}
		}
	}

	// Relies on the caller having tested weatherRenderer.
	void CelvaneRenderer::RenderCompositingPanels(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
												  const crossplatform::Viewport &, int x, int y, int width, int height)
	{
		int id = compositingViewId;
		if (id < 0 || !viewCache.GetView(deviceContext.viewStruct.view_id))
			id = deviceContext.viewStruct.view_id;
		if (TwoResFramebuffer *framebuffer = weatherRenderer->GetTwoResFramebuffer(id))
			framebuffer->RenderDebug(deviceContext, depthTexture, x, y, width, height);
		// Given the upper right quarter of the panel area: for 960 x 540 at 960, 0 that is 480 x
		// 270 at 1440, 0. It overlaps the framebuffer's panel, so it comes second.
		weatherRenderer->PrepareDepthDebug(deviceContext, x + width / 2, y, width / 2, height / 2, compositingViewId);
	}
}
