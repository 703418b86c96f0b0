/*
 * Draws rain or snow as particles, with a separate history for each view. The setters store the
 * weather's inputs, PreRenderUpdate turns them into constants shared by the views, and Render
 * advances one view's store, fills the per-view constants and calls RenderParticles between
 * binding and unbinding the textures. A store is created at a view's first Render and dropped once
 * it has gone unused for a while. RestoreDeviceObjects has to run first, because without a
 * platform no effect is loaded, and without an effect both the update and the draw return early.
 */
#include "Weather/BasePrecipitationRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/CloudShadowStruct.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		// The vertex format the effect's particles describe; the draw binds no buffer.
		const crossplatform::LayoutDesc kParticleLayout[] = {
			{"POSITION", 0, PixelFormat::RGB_32_FLOAT, 0, 0, false, 0},
			{"TYPE", 0, PixelFormat::R_32_UINT, 0, 12, false, 0},
			{"VELOCITY", 0, PixelFormat::RGB_32_FLOAT, 0, 16, false, 0},
		};

		crossplatform::mat4 Mat4(const float *m)
		{
			crossplatform::mat4 out;
			out = m;
			return out;
		}

		// Reorders x, y, width, height into width, height, x, y: (0, 0, 1, 0.5) becomes (1, 0.5,
		// 0, 0).
		vec4 Viewport4(const vec4 &xywh)
		{
			return vec4(xywh.z, xywh.w, xywh.x, xywh.y);
		}
	}

	BasePrecipitationRenderer::BasePrecipitationRenderer() = default;

	// The effect and the particle layout are owned here and are deleted through the same path as a
	// device loss.
	BasePrecipitationRenderer::~BasePrecipitationRenderer()
	{
		InvalidateDeviceObjects();
	}

	void BasePrecipitationRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (r)
			r->EnsureEffectIsBuilt("rain");
	}

	// The direction arrives in degrees and is kept in radians, 90 becoming about 1.5708, which is
	// the form handed to FallVelocity.
	void BasePrecipitationRenderer::SetWind(float speed, float directionDegrees)
	{
		// The weather renderer turns radians into degrees with this same pi,
		// which makes the round trip exact.
		windDirection = directionDegrees * math::kPiF / 180.0f;
		windSpeed = speed;
	}

	// The matrix goes into the shader constants in PreRenderUpdate and again in Render, so a call
	// between the two still counts for that frame.
	void BasePrecipitationRenderer::SetRainMap(const CloudShadowStruct &shadow)
	{
		rainMapTexture = shadow.rainMapTexture;
		cloudShadowTexture = shadow.cloudShadowTexture;
		rainMapMatrix = shadow.shadowMatrix;
	}

	// A null pointer keeps the transform already set. RestoreDeviceObjects puts it back to
	// identity, so it has to be set again after a restore.
	void BasePrecipitationRenderer::SetRainDepthTransform(const float *m16)
	{
		if (m16)
			rainDepthTransform = m16;
	}

	// RenderOverlay uses this to display the depth map; the particle constants take the transform,
	// not this projection.
	void BasePrecipitationRenderer::SetRainDepthProjection(const float *m16)
	{
		if (m16)
			rainDepthProjection = m16;
	}

	void BasePrecipitationRenderer::SetNearestRainMetres(float m)
	{
		// Written as a negated condition so that a NaN is refused too. Zero, negative and
		// subnormal values fail as well, and so does a value whose double overflows: 2e38 is
		// finite, but 4e38 is beyond a float.
		if (!(m > 0.0f && std::isnormal(m) && std::isfinite(2.0f * m)))
		{
			VANTO_WARN << "The nearest rain distance of " << m << " m is refused, it must be greater than 0 and finite; "
					   << nearestRainMetres << " m is kept." << std::endl;
			return;
		}
		nearestRainMetres = m;
	}

	void BasePrecipitationRenderer::SetCubemapTransform(const float *m16)
	{
		if (m16)
			cubemapTransform = m16;
	}

	// Looks the view up without creating it, so the result is null until the view's first Render.
	// The pointer lasts only until PreRenderUpdate drops the store or InvalidateDeviceObjects
	// clears them.
	const BasePrecipitationRenderer::ViewStore *BasePrecipitationRenderer::GetViewStore(int viewId) const
	{
		auto it = viewStores.find(viewId);
		return it == viewStores.end() ? nullptr : it->second.get();
	}

	void BasePrecipitationRenderer::LoadEffect()
	{
		// The reload flag is left as it is here, so a reload asked for without a platform stays
		// pending.
		if (!renderPlatform)
			return;
		// The amount the weather renderer set stays: only the effect is new.
		shadersNeedReload = false;
		// The flag is cleared before this attempt, so a failed load is not repeated every frame.
		// The effect then stays null and nothing is drawn until RecompileShaders is called again.
		effect = crossplatform::CreateEffectLinkedTo(*renderPlatform, "rain", std::make_pair(std::ref(rainConstants), "RainConstants"),
													 std::make_pair(std::ref(rainPerViewConstants), "RainPerViewConstants"));
		if (effect)
			particleCountInUse = maxParticles;
	}

	void BasePrecipitationRenderer::RecompileShaders()
	{
		// The old effect has to go first, because LoadEffect overwrites the pointer without
		// deleting what it held.
		base::DeleteAndNull(effect);
		shadersNeedReload = true;
		LoadEffect();
	}

	void BasePrecipitationRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		if (!renderPlatform)
			return;
		// Restoring twice without an invalidate between would otherwise leak the first layout.
		delete particleLayout;
		particleLayout = renderPlatform->CreateLayout(int(std::size(kParticleLayout)), kParticleLayout);
		rainConstants.RestoreDeviceObjects(renderPlatform);
		rainPerViewConstants.RestoreDeviceObjects(renderPlatform);
		// The depth map and its matrices start afresh with the device; their owner has to supply
		// them again after a restore.
		rainDepthTexture = nullptr;
		rainDepthTransform = math::Matrix4x4::IdentityMatrix();
		rainDepthProjection = math::Matrix4x4::IdentityMatrix();
		// Comes last because loading needs the platform and links the effect to the two constant
		// buffers restored above.
		RecompileShaders();
	}

	void BasePrecipitationRenderer::InvalidateDeviceObjects()
	{
		noiseTexture = nullptr;
		// With no platform, LoadEffect and RenderOverlay return at once until the next restore.
		renderPlatform = nullptr;
		sceneTexture = nullptr;
		base::DeleteAndNull(effect, particleLayout);
		rainConstants.InvalidateDeviceObjects();
		rainPerViewConstants.InvalidateDeviceObjects();
		particleCountInUse = 0;
		// Each view starts again without history, so its first draw after a restore does not use
		// matrices from before.
		viewStores.clear();
	}

	void BasePrecipitationRenderer::PreRenderUpdate(DeviceContext &deviceContext, float timeStepSeconds)
	{
		// Drops at most one stale store per call, since erasing invalidates the iterator. A view
		// last rendered in frame 100 becomes stale when lastFrameNumber reaches 161; Render
		// advances that number, so stores do not age while nothing is rendered.
		for (auto it = viewStores.begin(); it != viewStores.end(); ++it)
			if (lastFrameNumber - int64_t(it->second->lastFrame) > 60)
			{
				viewStores.erase(it);
				break;
			}
		if (shadersNeedReload)
			LoadEffect();
		if (!effect)
			return;
		if (particleCountInUse != maxParticles)
			particleCountInUse = maxParticles;
		// This tests the requested intensity, whereas Render tests each view's own smoothed value,
		// so the two can decide differently.
		if (particleCountInUse <= 0 || intensity <= 1e-5f)
			return;
		ProfileScope scope(deviceContext, "BasePrecipitationRenderer::PreRenderUpdate");
		const float t = ClampPrecipitationTimeStep(timeStepSeconds);
		fallVelocity = FallVelocity(windEffect, windSpeed, windDirection, CurrentFallSpeed());
		timeStep = t;
		rainConstants.rainMapMatrix = rainMapMatrix;
		rainConstants.fallVelocity = vec3(fallVelocity.x, fallVelocity.y, fallVelocity.z);
		rainConstants.timeStepSeconds = t;
		rainConstants.precipitationRadiusMetres = precipitationRadiusMetres;
	}

	// Called with the same textures before and after the draw. The conditions are worked out again
	// each time, so changing an input between the two calls could leave a texture bound.
	void BasePrecipitationRenderer::BindTextures(DeviceContext &deviceContext, Texture *depthTexture, Texture *cubemapTexture, bool bind)
	{
		// Snow sets this slot even when there is no cubemap, which clears whatever was there.
		if (cubemapTexture || rainToSnow > 0.5f)
			effect->SetTexture(deviceContext, "cubeTexture", bind ? cubemapTexture : nullptr);
		if (rainDepthTexture)
			effect->SetTexture(deviceContext, "rainDepthTexture", bind ? rainDepthTexture : nullptr);
		// Multisampled depth has its own shader variable, and RenderParticles picks its pass by
		// the same test. The texture must not be null, which Render has checked.
		const bool multisampled = depthTexture->GetSampleCount() > 1;
		effect->SetTexture(deviceContext, multisampled ? "depthTextureMS" : "depthTexture", bind ? depthTexture : nullptr);
		effect->SetTexture(deviceContext, "rainMapTexture", bind ? rainMapTexture : nullptr);
		effect->SetTexture(deviceContext, "cloudShadowTexture", bind ? cloudShadowTexture : nullptr);
	}

	void BasePrecipitationRenderer::Render(DeviceContext &deviceContext, Texture *depthTexture, Texture *cubemapTexture, float maxFadeDistanceMetres,
										   const vec4 &depthViewport, const vec3 &lightColour0, const vec3 &lightColour1, int mode, double time,
										   bool writeAlpha)
	{
		if (!skyInterface || !effect)
			return;
		// The particles are hidden behind the view's depth; without it nothing can be drawn correctly.
		if (!depthTexture)
		{
			VANTO_WARN_ONCE << "BasePrecipitationRenderer::Render without a depth texture draws nothing." << std::endl;
			return;
		}
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		// The first Render of a view id inserts an empty slot, filled just below. RenderParticles
		// looks up the same slot and dereferences it without a check.
		std::unique_ptr<ViewStore> &slot = viewStores[view.view_id];
		if (!slot)
			slot = std::make_unique<ViewStore>();
		ViewStore &store = *slot;
		// Zero gives the smoothing a real number to start from.
		if (std::isnan(store.intensity))
		{
			VANTO_INFO << "viewStore->intensity is nan! \n";
			store.intensity = 0.0f;
		}
		lastFrameNumber = deviceContext.frameNumber;
		const float dt = SmoothPrecipitationView(store, time, intensity);
		// Catches a NaN that came out of the smoothing itself, before it can be kept for the next
		// frame.
		if (std::isnan(store.intensity))
		{
			VANTO_INFO << "viewStore->intensity is nan! (second) \n";
			store.intensity = 0.0f;
		}
		const crossplatform::Viewport viewport = renderPlatform->GetViewport(deviceContext, 0);
		const vec3 cameraPosition = view.cam_pos;
		// The sky is queried by altitude in kilometres: a camera at 2500 m asks for 2.5.
		const float altitudeKm = cameraPosition.z / 1000.0f;
		const vec3 lightColour = lightColour0 + lightColour1;
		const vec3 lightDir = skyInterface->GetDirectionToLight();
		if (store.intensity > 1e-5f)
		{
			BindTextures(deviceContext, depthTexture, cubemapTexture, true);
			{
				ProfileScope scope(deviceContext, "BasePrecipitationRenderer");
				RainConstants &c = rainConstants;
				c.cubemapTransform = Mat4(cubemapTransform);
				c.rainMapMatrix = rainMapMatrix;
				c.lightColour = vec4(lightColour.x, lightColour.y, lightColour.z, 0.0f);
				c.lightDir = lightDir;
				// Only snow wavers: with rainToSnow at 1 this is 0.3 times waver, and at 0.5 or
				// below it is 0.
				c.waver = rainToSnow > 0.5f ? 0.15f * waver * (1.0f + rainToSnow) : 0.0f;
				c.brightnessScale = 1.0f;
				c.phasePrevious = store.phasePrevious;
				c.phase = store.phase;
				const sky::float4 ambient = skyInterface->GetAmbient(altitudeKm);
				// The shader takes one grey value, the mean of the channels: (0.2, 0.3, 0.4) gives
				// 0.3.
				c.skyRadiance = (ambient.x + ambient.y + ambient.z) / 3.0f;
				const vec3 irradiance = skyInterface->GetSkyIrradiance(altitudeKm);
				c.skyIrradiance = (irradiance.x + irradiance.y + irradiance.z) / 3.0f;

				RainPerViewConstants &pv = rainPerViewConstants;
				math::Matrix4x4 nearFarProjection = view.proj;
				// The particles get their own depth range of 0.05 to 50 m, set on a copy so that
				// the view's projection stays as it was.
				crossplatform::SetProjectionNearFar(nearFarProjection, 0.05f, 50.0f);
				math::Matrix4x4 worldViewProj, viewTransposed;
				crossplatform::MakeCentredViewProjMatrix(worldViewProj, view.view, nearFarProjection);
				worldViewProj.Transpose();
				view.view.Transpose(viewTransposed);
				// Index 1 holds this frame and index 0 the frame this view last drew. The matrices
				// are transposed before they are stored.
				pv.worldViewProj[1] = Mat4(worldViewProj);
				pv.viewMatrix[1] = Mat4(viewTransposed);
				// On a first draw the previous camera is set to the current one, so the store
				// passed to AdvanceParticleOffsets shows no camera movement instead of a jump.
				if (store.initialised)
				{
					pv.worldViewProj[0] = store.previousWorldViewProj;
					pv.viewMatrix[0] = store.previousView;
					pv.cameraPosition[0] = vec4(float(store.previousCameraPosition[0]), float(store.previousCameraPosition[1]),
												float(store.previousCameraPosition[2]), 1.0f);
				}
				else
					for (int i = 0; i < 3; i++)
						store.previousCameraPosition[i] = double(cameraPosition[i]);
				pv.nearestRainMetres = nearestRainMetres;
				const double camera[3] = {double(cameraPosition.x), double(cameraPosition.y), double(cameraPosition.z)};
				// The store must still hold the previous camera position here, so the copy of the
				// current one into it has to stay below this call.
				const ParticleOffsets offsets =
					AdvanceParticleOffsets(store, camera, CurrentFallSpeed(), precipitationRadiusMetres, dt, phaseDivisor, options);
				pv.rainDepthTransform = Mat4(rainDepthTransform);
				pv.rainDepthTextureScale = rainDepthTextureScale;
				const crossplatform::Frustum &f = view.frustum;
				pv.frustumTangents = vec4(f.tanHalfHorizontalFov, f.tanHalfVerticalFov, f.horizontalOffset, f.verticalOffset);
				pv.viewportSize = crossplatform::vec2(float(viewport.w), float(viewport.h));
				pv.cameraPosition[1] = vec4(cameraPosition.x, cameraPosition.y, cameraPosition.z, 1.0f);
				// The constants are shared by the views, so without this copy a new view would
				// take another view's matrices as its own past. It has to follow the writes to
				// index 1.
				if (!store.initialised)
				{
					pv.worldViewProj[0] = pv.worldViewProj[1];
					pv.viewMatrix[0] = pv.viewMatrix[1];
					pv.cameraPosition[0] = pv.cameraPosition[1];
					store.initialised = true;
				}
				// Saved already transposed, so the next draw copies them into index 0 as they are.
				store.previousWorldViewProj = pv.worldViewProj[1];
				store.previousView = pv.viewMatrix[1];
				for (int i = 0; i < 3; i++)
					store.previousCameraPosition[i] = double(cameraPosition[i]);
				pv.particleOffset[0] = vec4(offsets.offset0.x, offsets.offset0.y, offsets.offset0.z, 0.0f);
				pv.particleOffset[1] = vec4(offsets.offset1.x, offsets.offset1.y, offsets.offset1.z, 0.0f);
				pv.smoothedDisplacement = store.smoothedDisplacement;
				// Both fades are fractions of the fade distance: at 100000 m, 250 m becomes 0.0025
				// and 0.02 m becomes 0.0000002.
				pv.maxFadeFactor = 250.0f / maxFadeDistanceMetres;
				pv.nearFadeFactor = 0.02f / maxFadeDistanceMetres;
				pv.depthToDistance = crossplatform::GetDepthToDistanceParameters(view, maxFadeDistanceMetres);
				// Depths drawn with the particles' own near and far planes need different
				// parameters from the scene's depth above.
				pv.depthToDistanceNear = crossplatform::GetDepthToDistanceParameters(view.depthTextureStyle, nearFarProjection, maxFadeDistanceMetres);
				pv.depthViewport = Viewport4(depthViewport);
				// Tells the shader which optional textures are present; with only a rain map and a
				// cubemap the value is kRainMapBound | kCubemapBound.
				int bound = 0;
				if (rainDepthTexture)
					bound |= kRainDepthBound;
				if (rainMapTexture)
					bound |= kRainMapBound;
				if (cloudShadowTexture)
					bound |= kCloudShadowBound;
				if (cubemapTexture)
					bound |= kCubemapBound;
				pv.boundTextures = bound;
			}
			RenderParticles(deviceContext, cubemapTexture, depthTexture, mode, writeAlpha);
			// Runs even when RenderParticles gave up early, so the textures are free to be used as
			// render targets afterwards.
			BindTextures(deviceContext, depthTexture, cubemapTexture, false);
			store.lastTime = time;
		}
		// Updated even when nothing was drawn, so a dry view that is still being rendered keeps
		// its store.
		store.lastFrame = int32_t(deviceContext.frameNumber);
	}

	// Picks a technique and pass and draws the particles. It relies on Render having created the
	// view's store, filled the constants, bound the textures and checked that depth and effect
	// exist.
	void BasePrecipitationRenderer::RenderParticles(DeviceContext &deviceContext, Texture *cubemapTexture, Texture *depthTexture, int mode,
													bool writeAlpha)
	{
		ViewStore &store = *viewStores[deviceContext.viewStruct.view_id];
		rainConstants.intensity = store.intensity;
		// The count comes from the view's smoothed intensity, not the requested one.
		const int n = PrecipitationParticleCount(maxParticles, store.intensity);
		if (n <= 0)
			return;
		const bool multisampled = depthTexture->GetSampleCount() > 1;
		crossplatform::EffectTechniqueGroup *group = effect->GetTechniqueGroupByName(writeAlpha ? "write_alpha" : "dont_write_alpha");
		if (!group)
		{
			VANTO_WARN_ONCE << "Unknown Group " << (writeAlpha ? 1 : 0) << std::endl;
			return;
		}
		const char *techniqueName = nullptr;
		switch (mode)
		{
		case kCubemap:
			// A cubemap request without a cubemap falls back to the technique that needs none.
			techniqueName = cubemapTexture ? "rain_particles_nomask" : "rain_particles_no_cubemap_nomask";
			break;
		case kNoCubemap:
			techniqueName = "rain_particles_no_cubemap_nomask";
			break;
		case kNormal:
			techniqueName = "rain_particles_normal_nomask";
			break;
		default:
			break;
		}
		ProfileScope scope(deviceContext, "BasePrecipitationRenderer Particles");
		renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLELIST);
		// Snow replaces the technique whatever the mode, even one the switch does not know. Sizes
		// go from millimetres to metres: 2 mm becomes 0.002.
		if (rainToSnow > 0.5f)
		{
			techniqueName = "snow_particles_nomask";
			rainConstants.particleSize = snowFlakeSizeMm * 0.001f;
		}
		else
			rainConstants.particleSize = rainDropSizeMm * 0.001f;
		crossplatform::EffectTechnique *technique = techniqueName ? group->GetTechniqueByName(techniqueName) : nullptr;
		if (!technique)
		{
			VANTO_WARN_ONCE << "Rain technique not found" << std::endl;
			return;
		}
		// The draw reads no vertex buffer, so any buffer left in slot 0 is taken off.
		crossplatform::Buffer *none[1] = {nullptr};
		renderPlatform->SetVertexBuffers(deviceContext, 0, 1, none);
		// Set after the intensity and particle size have been written, so that the draw sees them.
		effect->SetConstantBuffer(deviceContext, &rainConstants);
		effect->SetConstantBuffer(deviceContext, &rainPerViewConstants);
		const bool reverseDepth = deviceContext.viewStruct.frustum.reverseDepth;
		const char *pass = multisampled ? (reverseDepth ? "reverse_depth_msaa" : "forward_depth_msaa") : (reverseDepth ? "reverse_depth" : "forward_depth");
		effect->Apply(deviceContext, technique, pass);
		// Six vertices make the two triangles of one particle, so 1000 particles draw 6000
		// vertices.
		renderPlatform->Draw(deviceContext, 6 * n, 0);
		effect->Unapply(deviceContext);
	}

	void BasePrecipitationRenderer::RenderOverlay(DeviceContext &deviceContext, int x, int y, int width, int height)
	{
		if (!renderPlatform)
			return;
		// The maps are squares stacked in two rows from the bottom up: a width of 208 and a height
		// of 400 give s = 200, with rows at y and y + 200.
		const int s = std::min(width - 8, height);
		renderPlatform->DrawTexture(deviceContext, x, y + height - 2 * s, s, s, rainDepthTexture, vec4(0.01f, 0.0f, 0.0f, 0.0f), false, 0.5f);
		renderPlatform->DrawDepth(deviceContext, x + s, y + height - 2 * s, s, s, rainDepthTexture, nullptr, rainDepthProjection);
		renderPlatform->DrawTexture(deviceContext, x, y + height - s, s, s, rainMapTexture, 1.0f, false, 1.0f);
		renderPlatform->Print(deviceContext, x, y + height - s, "Rain Map");
		renderPlatform->Print(deviceContext, x, y + height - s, "rain_map");
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, background[4] = {0.0f, 0.0f, 0.0f, 0.5f};
		char text[100];
		std::snprintf(text, sizeof(text), "t %8.8f dt %4.4g", skyInterface ? double(skyInterface->GetTime()) : 0.0, double(timeStep));
		renderPlatform->Print(deviceContext, x + s, y, text, white, background);
		// A view that has not been through Render has no store, so its overlay ends before the
		// offsets.
		if (!GetViewStore(deviceContext.viewStruct.view_id))
			return;
		const vec4 *o = rainPerViewConstants.particleOffset;
		for (int i = 0; i < 2; i++)
		{
			std::snprintf(text, sizeof(text), "Offset%d %3.2f %3.2f %3.2f", i, double(o[i].x), double(o[i].y), double(o[i].z));
			// The two lines sit below the time text, at y + 16 and y + 30.
			renderPlatform->Print(deviceContext, x + s, y + 16 + 14 * i, text, white, background);
		}
	}
}
