// The per-view drawing of the weather renderer: the view's low-resolution
// clouds, the celestial background, the composite of clouds and
// atmospherics into the bound target, then lightning and precipitation.
#include "Weather/BaseWeatherRenderer.h"

#include "Base/Reports.h"
#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Weather/LightningRenderer.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/AirLightDirection.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::Texture;
	using crossplatform::Viewport;
	using crossplatform::ViewStruct;

	namespace
	{
		const vec3 kLandAlbedo(sky::kGroundAlbedo, sky::kGroundAlbedo, sky::kGroundAlbedo);

		Viewport ToViewport(const int4 &v) { return Viewport{v.x, v.y, v.z, v.w}; }
		int4 ToInt4(const Viewport &v) { return int4(v.x, v.y, v.w, v.h); }

		// The three viewports (whole, left eye, right eye). A caller that
		// gives none has its eyes in the two halves of the current viewport;
		// only with both eyes are the second and third given ones read.
		std::array<int4, 3> ViewportsOf(const int4 *given, bool bothEyes, const Viewport &current)
		{
			std::array<int4, 3> v;
			v[0] = given ? given[0] : ToInt4(current);
			if (given && bothEyes)
			{
				v[1] = given[1];
				v[2] = given[2];
				return v;
			}
			const int half = v[0].z / 2;
			v[1] = int4(v[0].x, v[0].y, half, v[0].w);
			v[2] = int4(v[0].x + half, v[0].y, half, v[0].w);
			return v;
		}

		// Unsized textures are bound as none.
		Texture *Valid(Texture *t) { return t && t->IsValid() ? t : nullptr; }

		vec4 TexCoordsOf(const int4 &viewport, const Texture *depthTexture)
		{
			const Viewport v = ToViewport(viewport);
			return crossplatform::RenderPlatform::ViewportToTexCoordsXYWH(&v, depthTexture);
		}
	}

	vec4 BaseWeatherRenderer::DepthViewportTexCoords(const int4 *depthViewports, int i, const Texture *depthTexture)
	{
		if (!depthViewports)
			return crossplatform::RenderPlatform::ViewportToTexCoordsXYWH(nullptr, depthTexture);
		return TexCoordsOf(depthViewports[i], depthTexture);
	}

	void BaseWeatherRenderer::QueryCameraLighting(const ViewStruct &view, vec4 &sunIrradiance, vec4 &moonIrradiance, bool &valid)
	{
		valid = false;
		if (!skyRenderer)
			return;
		sky::LightingQueryResult lighting;
		skyRenderer->GetLightingQuery(lighting, MakeViewQueryId(view.view_id), view.cam_pos);
		valid = lighting.valid != 0;
		sunIrradiance = lighting.sunlight;
		moonIrradiance = lighting.moonlight;
	}

	void BaseWeatherRenderer::Render(DeviceContext &deviceContext, const ViewStruct *view, RenderFlags flags, float exposure, float gamma,
									 Texture *depthTexture, Texture *cubemapTexture, const int4 *depthViewports, const int4 *targetViewports,
									 vec3 *colour, int amortization)
	{
		if (frameCount == -1)
		{
			VANTO_WARN << "BaseWeatherRenderer::Render() called before PreRenderUpdate() - please call PreRenderUpdate once per frame."
					   << std::endl;
			PreRenderUpdate(deviceContext, lastRealTime);
			frameCount = -1;
		}
		if (!view)
			view = &deviceContext.viewStruct;
		const int viewId = deviceContext.viewStruct.view_id;
		if (amortization > 0)
			GetTwoResFramebuffer(viewId)->SetAmortization(amortization);
		vec4 sunIrradiance, moonIrradiance;
		bool lightingValid = false;
		QueryCameraLighting(deviceContext.viewStruct, sunIrradiance, moonIrradiance, lightingValid);
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		const bool cubemap = Has(flags, Cubemap);
		if (Has(flags, SkyAndClouds))
		{
			TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
			if (amortization > 0)
				fb->SetAmortization(amortization);
			const Viewport vp = renderPlatform ? renderPlatform->GetViewport(deviceContext, 0) : Viewport();
			if (vp.w <= 0 || vp.h <= 0)
			{
				VANTO_BREAK_ONCE("Zero viewport size in Render");
				return;
			}
			// A cube's colour is the albedo of its ground (the ground pass
			// lights it as the planet's); its clouds are lit as in any view.
			cubeGroundAlbedo = vanto::sky::GroundAlbedoOf(cubemap && colour ? *colour : vec3(0.0f, 0.0f, 0.0f));
			fb->SetResolution(cubemap ? vp.w : maxCubemapResolution);
			const bool depthBlending = Has(flags, DepthBlending);
			const bool bothEyes = Has(flags, BothEyes);
			const std::array<int4, 3> depthVps = ViewportsOf(depthViewports, bothEyes, vp);
			if (!Has(flags, ReuseLowResolution) || !fb->GetFramebuffer(0) || !fb->GetFramebuffer(0)->IsValid())
				compositor.DownscaleDepth(deviceContext, depthTexture, depthViewports ? depthVps.data() : nullptr, view, fb,
										  GetMaxFadeDistanceKm() * 1000.0f, cloudThresholdDistanceKm * 1000.0f, depthSamplingPixelRange,
										  Has(flags, StereoEye), cubemap, depthBlending, depthTemporalAlpha);
			if (skyRenderer && sky)
			{
				// The fades take the tables' size, a cubemap face's too: their
				// texels are then the tables' cells, and a read between two is
				// the tables' own. A face reads the sky at the far end, the
				// tables' last cell, which a quarter as many distances misses.
				skyRenderer->Render2DFades(deviceContext, sky->GetNumDistances(), sky->GetNumElevations());
			}
			const bool withLightpass = RenderMixedResolution(deviceContext, view, depthTexture, flags, exposure, gamma,
															  depthViewports ? depthVps.data() : nullptr);
			if (!bothEyes)
			{
				const vec4 dvt = DepthViewportTexCoords(depthViewports, 0, depthTexture);
				CompositeAtmospherics(deviceContext, view, flags, exposure, gamma, depthBlending, depthTexture, &dvt, withLightpass, colour);
			}
			else
			{
				const Viewport saved = vp;
				const std::array<int4, 3> targets = ViewportsOf(targetViewports, true, saved);
				for (int eye = 1; eye <= 2; eye++)
				{
					const vec4 dvt = TexCoordsOf(depthVps[eye], depthTexture);
					const Viewport target = ToViewport(targets[eye]);
					renderPlatform->SetViewports(deviceContext, 1, &target);
					CompositeAtmospherics(deviceContext, view, flags, exposure, gamma, depthBlending, depthTexture, &dvt, withLightpass,
										  colour);
				}
				renderPlatform->SetViewports(deviceContext, 1, &saved);
			}
		}
		if (!cubemap)
		{
			const vec4 dvt0 = DepthViewportTexCoords(depthViewports, 0, depthTexture);
			if (Has(flags, Lightning))
				RenderLightning(deviceContext, depthTexture, &dvt0, 1.0f);
			if (Has(flags, Precipitation))
			{
				const vec3 sunColour(sunIrradiance.x, sunIrradiance.y, sunIrradiance.z), moonColour(moonIrradiance.x, moonIrradiance.y, moonIrradiance.z);
				RenderPrecipitation(deviceContext, depthTexture, cubemapTexture, &dvt0, &sunColour, &moonColour, Has(flags, PrecipitationWriteAlpha));
			}
		}
	}

	bool BaseWeatherRenderer::RenderMixedResolution(DeviceContext &deviceContext, const ViewStruct *view, Texture *depthTexture, RenderFlags flags,
													float exposure, float, const int4 *depthViewports)
	{
		const bool cubemap = Has(flags, Cubemap);
		const int viewId = deviceContext.viewStruct.view_id;
		TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
		const Viewport vp = renderPlatform ? renderPlatform->GetViewport(deviceContext, 0) : Viewport();
		fb->SetResolution(cubemap ? vp.w : maxCubemapResolution);
		Texture *nearFar = cubemap ? nullptr : fb->GetCombinedDepthTexture(0);
		const CloudKeyframer *clouds = environment ? environment->cloudKeyframer : nullptr;
		const float godrayStrength = cubemap || !clouds ? 0.0f : clouds->GetInterpolatedCloudKeyframe().godrayStrength;
		crossplatform::ProfileScope scope(deviceContext, "RenderMixedResolution");
		sky::LocalFadeTextures *fades = skyRenderer ? skyRenderer->GetFadeTextures(viewId) : nullptr;
		sky::ScatteringVolume *volume = nullptr;
		if (atmosphericsRenderer)
		{
			// Only the clouds read the volume, and the composite with their god
			// rays: the sky alone takes its air from the fades. A volume left
			// unfilled is filled whole when clouds show again.
			const CloudKeyframer *layer2D = cloud2DRenderer ? cloud2DRenderer->GetCloudKeyframer() : nullptr;
			const bool read = (cloudRenderer && clouds && clouds->IsVisible()) || (layer2D && layer2D->IsVisible());
			volume = atmosphericsRenderer->GetScatteringVolume(viewId);
			// A disabled renderer (a cubemap being saved) keeps its volumes as they are.
			if (!Has(flags, ReuseLowResolution) && atmosphericsRenderer->IsEnabled())
			{
				if (read)
					atmosphericsRenderer->Render(deviceContext, cubemap && vp.w <= 128, fades, fb->GetCombinedDepthTexture(0),
												 fb->GetUpdateTexture(1), godrayStrength > 0.0f);
				else if (volume)
					volume->valid = false;
			}
		}
		bool withLightpass = false;
		if (!Has(flags, ReuseLowResolution))
		{
			{
				crossplatform::ProfileScope lowResScope(deviceContext, "Low-Res");
				const vec4 wholeRegion(0.0f, 0.0f, 1.0f, 1.0f);
				withLightpass = RenderLowResolutionClouds(deviceContext, 1.0f, godrayStrength, flags, 2, nearFar, volume, &wholeRegion,
														  &fb->GetAmortizationStruct());
			}
			fb->CompleteFrame(frameCount);
		}
		const bool bothEyes = Has(flags, BothEyes);
		if (!bothEyes)
		{
			const vec4 dvt = DepthViewportTexCoords(depthViewports, 0, depthTexture);
			RenderCelestialBackground(deviceContext, &deviceContext.viewStruct, flags, depthTexture, &dvt, exposure);
		}
		else
		{
			const std::array<int4, 3> eyes = ViewportsOf(depthViewports, true, vp);
			for (int eye = 1; eye <= 2; eye++)
			{
				const Viewport v = ToViewport(eyes[eye]);
				renderPlatform->SetViewports(deviceContext, 1, &v);
				const vec4 dvt = TexCoordsOf(eyes[eye], depthTexture);
				RenderCelestialBackground(deviceContext, view, flags, depthTexture, &dvt, exposure);
			}
			const Viewport whole = ToViewport(eyes[0]);
			renderPlatform->SetViewports(deviceContext, 1, &whole);
		}
		return withLightpass;
	}

	bool BaseWeatherRenderer::RenderLowResolutionClouds(DeviceContext &deviceContext, float factor, float, RenderFlags flags, int mode,
														Texture *nearFar, sky::ScatteringVolume *volume, const vec4 *region,
														AmortizationStruct *amortization)
	{
		const int viewId = deviceContext.viewStruct.view_id;
		TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
		sky::LocalFadeTextures *fades = skyRenderer ? skyRenderer->GetFadeTextures(viewId) : nullptr;
		const CloudKeyframer *layer2D = cloud2DRenderer ? cloud2DRenderer->GetCloudKeyframer() : nullptr;
		// The layer takes no depth: it reads a screen's depth, not the view's
		// cube of near and far depths, and the composite, which knows each
		// pixel's depth, shows it only where no surface stands in front.
		if (layer2D && layer2D->IsVisible())
			cloud2DRenderer->Render(deviceContext, factor, int(flags), 2, nullptr, volume, false, region, amortization, fb, fades);
		else
			// A hidden or missing layer leaves nothing for the composite to add.
			fb->EnsureFramebufferCleared(deviceContext, 3);
		const CloudKeyframer *clouds = cloudRenderer ? cloudRenderer->GetCloudKeyframer() : nullptr;
		if (!cloudRenderer || !clouds || !clouds->IsVisible())
		{
			// No clouds this frame: the composite must not show the last ones drawn.
			fb->EnsureFramebufferCleared(deviceContext, 0);
			return false;
		}
		return cloudRenderer->Render(deviceContext, factor, int(flags), mode, nearFar, volume, true, region, amortization, fb, fades);
	}

	void BaseWeatherRenderer::RenderCelestialBackground(DeviceContext &deviceContext, const ViewStruct *view, RenderFlags flags,
														Texture *depthTexture, const vec4 *, float exposure)
	{
		if (!skyRenderer || !renderPlatform)
			return;
		crossplatform::ProfileScope scope(deviceContext, "RenderCelestialBackground");
		ViewStruct v = view ? *view : deviceContext.viewStruct;
		// The sky renderer places stars, sun and planets in the target's
		// pixels: it takes the viewport drawn into (one eye's, with both
		// eyes), not the depth region in texture coordinates, which would put
		// every star in the corner pixel.
		const Viewport vp = renderPlatform->GetViewport(deviceContext, 0);
		const vec4 region(float(vp.x), float(vp.y), float(vp.w), float(vp.h));
		// The planet's ground is no celestial: it lies under the view's
		// background whatever the celestials' switch, and in every cube,
		// whose celestials a small one leaves out for its size (its lower
		// half lights every downward surface and probe). A view drawn
		// without its background keeps the target's own below the horizon.
		if (Has(flags, CosmicBackground) || Has(flags, Cubemap))
			skyRenderer->RenderGround(deviceContext, v, depthTexture, region, exposure, Has(flags, Cubemap) ? cubeGroundAlbedo : kLandAlbedo);
		if (!showCelestials)
			return;
		if (Has(flags, CosmicBackground))
			skyRenderer->RenderCosmicBackground(deviceContext, v, depthTexture, region, exposure);
		if (Has(flags, Stars))
			skyRenderer->RenderPointStars(deviceContext, v, depthTexture, region, exposure, minimumStarPixelSize);
		if (Has(flags, Sun))
			skyRenderer->RenderSun(deviceContext, v, depthTexture, region, exposure);
		if (Has(flags, Planets))
			skyRenderer->RenderPlanets(deviceContext, v, depthTexture, region, exposure);
	}

	void BaseWeatherRenderer::CompositeAtmospherics(DeviceContext &deviceContext, const ViewStruct *view, RenderFlags flags, float exposure,
													float gamma, bool, Texture *depthTex, const vec4 *dvt, bool withLightpass, const vec3 *colour)
	{
		if (!hdrEffect || !renderPlatform)
			return;
		if (!view)
			view = &deviceContext.viewStruct;
		crossplatform::HdrConstants &c = hdrConstants;
		const float maxFadeKm = GetMaxFadeDistanceKm();
		const bool depthBlending = Has(flags, DepthBlending), cubemap = Has(flags, Cubemap);
		if (compositeDebugMode)
		{
			c.depthToLinFadeDistParams = crossplatform::GetDepthToDistanceParameters(*view, maxFadeKm * 1000.0f);
			const crossplatform::Frustum &f = deviceContext.viewStruct.frustum;
			c.tanHalfFov = vec4(f.tanHalfHorizontalFov, f.tanHalfVerticalFov, f.horizontalOffset, f.verticalOffset);
			hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
			hdrEffect->SetTexture(deviceContext, depthTextureSlot, depthTex);
			const CompositeSelection s = SelectComposite({flags, false, false, false, false, true, true});
			if (crossplatform::EffectTechniqueGroup *g = hdrEffect->GetTechniqueGroupByName(s.group))
				if (crossplatform::EffectTechnique *t = g->GetTechniqueByName(s.technique))
				{
					hdrEffect->Apply(deviceContext, t, s.pass);
					renderPlatform->DrawQuad(deviceContext);
					hdrEffect->Unapply(deviceContext);
				}
			return;
		}

		const int viewId = deviceContext.viewStruct.view_id;
		if (sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr)
		{
			c.directionToLight = sky::AirLightDirection(sky->GetDirectionToSun(), sky->GetDirectionToMoon());
			c.hazeEccentricity = sky->GetHazeEccentricity();
			c.planetRadiusKm = sky->GetAtmosphereInterface() ? sky->GetAtmosphereInterface()->GetPlanetRadiusKm() : 0.0f;
			const sky::float4 r = sky->GetMieRayleighRatio();
			c.mieRatioOverRed = r.x > 0.0f ? crossplatform::vec2(r.y / r.x, r.z / r.x) : crossplatform::vec2(0.0f, 0.0f);
			c.greenMieBlend = sky::GreenMieBlend(c.mieRatioOverRed);
		}
		c.maxDistanceKm = maxFadeKm;
		c.cameraPosition = view->cam_pos;
		sky::LocalFadeTextures *fades = skyRenderer ? skyRenderer->GetFadeTextures(viewId) : nullptr;
		// The air from the view's scattering volume when the atmospherics
		// renderer wrote it with god rays this frame (its inscatter then holds
		// the cloud shadow), else from the sky's 2D fades.
		const sky::ScatteringVolume *volume = CurrentScatteringVolume(deviceContext, cubemap);
		// Only a composite without depth or god rays reads the sky's air table.
		Texture *skyAir = fades && !depthBlending && !volume ? UpdateSkyAir(deviceContext, *fades) : nullptr;
		crossplatform::ProfileScope scope(deviceContext, "Composite");
		TwoResFramebuffer *fb = GetTwoResFramebuffer(viewId);
		Texture *nearFar = fb->GetCombinedDepthTexture(0);
		const bool msaa = depthTex && depthTex->GetSampleCount() > 0;
		hdrEffect->SetTexture(deviceContext, depthTextureMS, msaa ? depthTex : nullptr);
		hdrEffect->SetTexture(deviceContext, depthTextureSlot, msaa ? nullptr : depthTex);
		hdrEffect->SetTexture(deviceContext, imageCubeArrayTex, Valid(fb->GetFramebuffer(0)));
		hdrEffect->SetTexture(deviceContext, nearFarTexture, depthBlending ? Valid(nearFar) : nullptr);
		hdrEffect->SetTexture(deviceContext, lightpassTexture, Valid(fb->GetLightpassTexture()));
		Texture *layer2D = cloud2DRenderer ? Valid(fb->GetFramebuffer(3)) : nullptr;
		hdrEffect->SetTexture(deviceContext, cloud2DTexture, layer2D);
		c.cloud2DLayer = layer2D ? 1.0f : 0.0f;
		c.compositionVector = colour ? *colour : vec3(1.0f, 1.0f, 1.0f);
		c.invViewProj = static_cast<const float *>(view->invViewProj);
		c.nearInterpolation = maxFadeKm > 0.0f ? cloudThresholdDistanceKm / maxFadeKm : 0.0f;

		hdrEffect->SetTexture(deviceContext, inscatterVolumeTexture, volume ? volume->worldspaceInscatterTexture : nullptr);
		const bool godrays = volume && volume->godrays && Valid(volume->lightspaceGodraysTexture);
		hdrEffect->SetTexture(deviceContext, godraysVolumeTexture, godrays ? volume->lightspaceGodraysTexture : nullptr);
		c.useScatteringVolume = volume ? 1.0f : 0.0f;
		c.scatteringVolumeMatrix = crossplatform::mat4();
		if (volume)
			for (int i = 0; i < 16; i++)
				c.scatteringVolumeMatrix.m[i] = volume->lightSpaceMatrix.m[i] * maxFadeKm * 1000.0f;
		hdrEffect->SetTexture(deviceContext, loss2dTexture, fades ? Valid(fades->lossTexture) : nullptr);
		hdrEffect->SetTexture(deviceContext, inscatter2dTexture, fades ? Valid(fades->inscatterTexture) : nullptr);
		hdrEffect->SetTexture(deviceContext, skylight2dTexture, fades ? Valid(fades->skylightTexture) : nullptr);
		hdrEffect->SetTexture(deviceContext, skyAirTexture, skyAir);

		// Framebuffers 0 and 3 still cleared: no cloud of either layer to show.
		const bool shows2D = layer2D && !fb->IsFramebufferCleared(3);
		const bool clouds = !fb->IsFramebufferCleared(0) || shows2D;
		// A volume, god-ray map bound or not, keeps a technique that reads it.
		const CompositeSelection s = SelectComposite(
			{flags, msaa, c.nearInterpolation > 0.0f, withLightpass, volume != nullptr, view->frustum.reverseDepth, false, clouds, shows2D});
		crossplatform::EffectTechniqueGroup *group = hdrEffect->GetTechniqueGroupByName(s.group);
		crossplatform::EffectTechnique *technique = group ? group->GetTechniqueByName(s.technique) : nullptr;
		if (!technique)
			return;
		c.exposure = exposure;
		c.gamma = gamma;
		const vec4 region = dvt ? *dvt : vec4(0.0f, 0.0f, 1.0f, 1.0f);
		c.viewRegion = vec4(region.z, region.w, region.x, region.y);
		c.depthToLinFadeDistParams = crossplatform::GetDepthToDistanceParameters(*view, maxFadeKm * 1000.0f);
		c.texelOffset = crossplatform::int2(0, 0);
		c.numSamples = depthTex ? depthTex->GetSampleCount() : 1;
		if (depthTex)
			c.targetSize = crossplatform::int2(depthTex->GetWidth(), depthTex->GetLength());
		const crossplatform::Frustum &f = view->frustum;
		c.tanHalfFov = vec4(f.tanHalfHorizontalFov, f.tanHalfVerticalFov, f.horizontalOffset, f.verticalOffset);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		hdrEffect->Apply(deviceContext, technique, s.pass);
		renderPlatform->DrawQuad(deviceContext);
		hdrEffect->UnbindTextures(deviceContext);
		hdrEffect->Unapply(deviceContext);
	}

	Texture *BaseWeatherRenderer::UpdateSkyAir(DeviceContext &deviceContext, sky::LocalFadeTextures &fades)
	{
		// Across, the angle from the light, whose Mie phase peaks toward it;
		// down, 192 rows of views to the fades' end (kSkyAirFarRows of the
		// shader), three times the fades' above the horizon, and 128 of views
		// that meet the ground.
		constexpr int kSkyAirAngles = 256, kSkyAirElevations = 320;
		Texture *loss = Valid(fades.lossTexture), *insc = Valid(fades.inscatterTexture), *skyl = Valid(fades.skylightTexture);
		Texture *table = fades.skyAirTexture;
		crossplatform::EffectTechnique *technique = hdrEffect->GetTechniqueByName("sky_air_table");
		if (!loss || !insc || !skyl || !table || !technique)
			return nullptr;
		const crossplatform::HdrConstants &c = hdrConstants;
		const vec4 constants(c.mieRatioOverRed.x, c.mieRatioOverRed.y, c.greenMieBlend.x, c.hazeEccentricity);
		const vec4 ground(c.cameraPosition.z, c.planetRadiusKm, c.maxDistanceKm, 0.0f);
		// A turning view's camera height comes back from its matrix a few float steps up or down.
		const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); };
		const bool sameGround = near(ground.x, fades.skyAirGround.x) && ground.y == fades.skyAirGround.y && ground.z == fades.skyAirGround.z;
		const bool made = table->ensureTexture2DSizeAndFormat(renderPlatform, kSkyAirAngles, kSkyAirElevations,
															  crossplatform::PixelFormat::RGBA_32_FLOAT, false, true);
		if (!made && fades.skyAirVersion == fades.version && fades.skyAirShaders == hdrEffectBuilds && fades.skyAirConstants == constants &&
			sameGround)
			return table;
		crossplatform::ProfileScope scope(deviceContext, "SkyAirTable");
		hdrEffect->SetTexture(deviceContext, loss2dTexture, loss);
		hdrEffect->SetTexture(deviceContext, inscatter2dTexture, insc);
		hdrEffect->SetTexture(deviceContext, skylight2dTexture, skyl);
		hdrEffect->SetTexture(deviceContext, skyAirTexture, nullptr);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		hdrEffect->Apply(deviceContext, technique, 0);
		table->activateRenderTarget(deviceContext, -1, 0);
		renderPlatform->DrawQuad(deviceContext);
		table->deactivateRenderTarget(deviceContext);
		hdrEffect->UnbindTextures(deviceContext);
		hdrEffect->Unapply(deviceContext);
		fades.skyAirVersion = fades.version;
		fades.skyAirShaders = hdrEffectBuilds;
		fades.skyAirConstants = constants;
		fades.skyAirGround = ground;
		return table;
	}

	const sky::ScatteringVolume *BaseWeatherRenderer::CurrentScatteringVolume(const DeviceContext &deviceContext, bool cubemap) const
	{
		// A cubemap face's volume is the small grid, too coarse for the
		// sky's air: its faces take the fades, which carry no god rays either.
		if (!atmosphericsRenderer || !atmosphericsRenderer->IsEnabled() || cubemap)
			return nullptr;
		const sky::ScatteringVolume *volume = atmosphericsRenderer->FindScatteringVolume(deviceContext.viewStruct.view_id);
		if (!volume || volume->filledFrame != deviceContext.frameNumber || !Valid(volume->worldspaceInscatterTexture))
			return nullptr;
		// Without god rays the volume holds the fades' own air on a coarser
		// grid (1.8 degrees a row, too coarse where the air changes fast near
		// and below the horizon): the fades give it better.
		if (!volume->godrays)
			return nullptr;
		return volume;
	}

	void BaseWeatherRenderer::RenderLightning(DeviceContext &deviceContext, Texture *depthTex, const vec4 *dvt, float brightnessScale)
	{
		CloudKeyframer *clouds = GetCloudKeyframer();
		if (!lightningRenderer || !clouds || !clouds->IsVisible())
			return;
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		const LightningProperties props = clouds->GetLightningProperties(sky ? sky->GetTime() : 0.0f, float(lastRealTime));
		if (props.numLevels == 0)
			return;
		// A bolt shows only where its start lies in cloud, measured a frame late.
		const VolumeQueryResult q = cloudRenderer->GetVolumeQuery(kLightningQueryId, props.startPos * 0.001f);
		if (q.valid == 0 || !(q.density > 0.0f))
			return;
		// Only a bolt that is drawn touches the view's framebuffer.
		const CompositingTextures textures = GetCompositingTextures(deviceContext.viewStruct);
		LightningCloudView cloudView;
		cloudView.nearFarTexture = textures.nearFarTexture;
		cloudView.cloudViewParams = textures.cloudViewParams;
		lightningRenderer->Render(deviceContext, clouds, depthTex, dvt ? *dvt : vec4(0.0f, 0.0f, 1.0f, 1.0f), cloudView, brightnessScale);
	}

	void BaseWeatherRenderer::RenderPrecipitation(DeviceContext &deviceContext, Texture *depthTex, Texture *cubemapTexture, const vec4 *dvt,
												  const vec3 *lightColour0, const vec3 *lightColour1, bool writeAlpha)
	{
		if (!precipitationRenderer)
			return;
		const ViewStruct &view = deviceContext.viewStruct;
		CloudKeyframer *clouds = GetCloudKeyframer();
		float v = 0.0f;
		if (cloudRenderer)
		{
			const VolumeQueryResult q = cloudRenderer->GetVolumeQuery(BaseCloudRenderer::MakeQueryId(view.view_id), view.cam_pos * 0.001f);
			if (q.valid != 0 && std::isfinite(q.precipitation))
				v = q.precipitation;
		}
		const math::Vector3 camera(view.cam_pos.x, view.cam_pos.y, view.cam_pos.z);
		precipitationRenderer->SetIntensity(clouds ? v * clouds->GetPrecipitationAtPosition(camera) : 0.0f);
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		const float maxFadeMetres = sky ? sky->GetMaxDistanceKm() * 1000.0f : 1.0f;
		// Game time runs on the keyframers' day, as everything else that turns days into seconds.
		double time = lastRealTime;
		if (precipitationRenderer->UsesGameTime())
			time = sky ? double(sky->GetTime() * math::kSecondsPerDayF) : 0.0;
		if (!clouds || !clouds->IsVisible() || !SkyLightIsReady())
			return;
		const vec3 zero(0.0f, 0.0f, 0.0f);
		precipitationRenderer->Render(deviceContext, depthTex, cubemapTexture, maxFadeMetres, dvt ? *dvt : vec4(0.0f, 0.0f, 1.0f, 1.0f),
									  lightColour0 ? *lightColour0 : zero, lightColour1 ? *lightColour1 : zero, BasePrecipitationRenderer::kCubemap, time,
									  writeAlpha);
	}

	void BaseWeatherRenderer::RenderCubemapToScreenspaceVisibility(DeviceContext &deviceContext, Texture *target)
	{
		if (!hdrEffect || !renderPlatform || !target)
			return;
		TwoResFramebuffer *fb = GetTwoResFramebuffer(deviceContext.viewStruct.view_id);
		hdrEffect->SetTexture(deviceContext, nearFarTexture, Valid(fb->GetFramebuffer(2)));
		hdrEffect->SetTexture(deviceContext, imageCubeArrayTex, Valid(fb->GetFramebuffer(0)));
		target->activateRenderTarget(deviceContext, -1, 0);
		const ViewStruct &view = deviceContext.viewStruct;
		crossplatform::MakeInvViewProjMatrix(hdrConstants.invViewProj, view.view, view.proj);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		if (crossplatform::EffectTechnique *t = hdrEffect->GetTechniqueByName("cubemap_to_screenspace_visibility"))
		{
			hdrEffect->Apply(deviceContext, t, 0);
			renderPlatform->DrawQuad(deviceContext);
		}
		target->deactivateRenderTarget(deviceContext);
		hdrEffect->Unapply(deviceContext);
	}
}
