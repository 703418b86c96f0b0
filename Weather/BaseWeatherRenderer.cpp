// The weather renderer's objects: settings, the sub-renderers and their
// factories, the device-object life cycle, the once-a-frame update and the
// per-view framebuffers.
#include "Weather/BaseWeatherRenderer.h"

#include "Base/DeleteEntry.h"
#include "Base/ForEachPresent.h"
#include "Base/MemoryInterface.h"
#include "Base/ProfilingInterface.h"
#include "Base/StoreIfChanged.h"
#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Clouds/Lightning.h"
#include "Weather/LightningRenderer.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/TerrainLighting.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace vanto::clouds
{
	using base::StoreClamped;
	using crossplatform::DeviceContext;
	using crossplatform::LookUpShaderResources;
	using crossplatform::Texture;

	namespace
	{
		using math::kSecondsPerDayF;
		// How much of each frame's precipitation step the smoothed step takes.
		constexpr float kStepSmoothing = 0.08f;
		// The longest game-time step the precipitation is given, in seconds.
		constexpr float kMaxGameStepSeconds = 0.1f;

		// The cloud-shadow record the air is given: a hidden layer casts no
		// shadow (its textures hold clouds that are not drawn), so the god
		// rays have no cloud to take.
		CloudShadowStruct CastShadow(const CloudShadowStruct &record, const CloudKeyframer *clouds)
		{
			// Works on a copy, so the cloud renderer's own record keeps its textures for the rain
			// map and the terrain. A missing keyframer counts as a hidden layer.
			CloudShadowStruct cast = record;
			if (!clouds || !clouds->IsVisible())
				cast.cloudTexture = cast.cloudShadowTexture = nullptr;
			return cast;
		}
	}

	// Nothing is created here. The sub-renderers, and an environment when none is given, come with
	// the first RestoreDeviceObjects, so until then each renderer pointer is null.
	BaseWeatherRenderer::BaseWeatherRenderer(Environment *e, base::MemoryInterface *m) : environment(e), memoryInterface(m) {}

	// Device objects go first, because releasing them calls into the sub-renderers, which must
	// still exist. A virtual call in a destructor runs this class's version, so a derived class
	// that overrides InvalidateDeviceObjects has to release its own objects in its own destructor.
	BaseWeatherRenderer::~BaseWeatherRenderer()
	{
		InvalidateDeviceObjects();
		// Only an environment that CreateSubRenderers made is destroyed here; one handed to the
		// constructor stays with the caller.
		if (ownsEnvironment)
		{
			base::DestroyThrough(environment, memoryInterface);
			ownsEnvironment = false;
		}
		DestroySubRenderers();
	}

	// The call is instantiated once for each concrete renderer type, so a generic lambda (auto &)
	// works although this code uses no common base class for the six. Renderers that are null are
	// skipped.
	template <typename Call>
	void BaseWeatherRenderer::ForEachSubRenderer(Call call)
	{
		base::ForEachPresent(call, skyRenderer, cloudRenderer, cloud2DRenderer, atmosphericsRenderer, precipitationRenderer, lightningRenderer);
	}

	// Gives every renderer back through the memory interface, so an overriding factory has to
	// allocate through that same interface.
	void BaseWeatherRenderer::DestroySubRenderers()
	{
		base::DestroyThrough(skyRenderer, memoryInterface);
		base::DestroyThrough(cloudRenderer, memoryInterface);
		base::DestroyThrough(atmosphericsRenderer, memoryInterface);
		base::DestroyThrough(cloud2DRenderer, memoryInterface);
		base::DestroyThrough(lightningRenderer, memoryInterface);
		base::DestroyThrough(precipitationRenderer, memoryInterface);
	}

	// Factories.

	sky::BaseSkyRenderer *BaseWeatherRenderer::CreateSkyRenderer(sky::SkyKeyframer *k, base::MemoryInterface *m)
	{
		// The memory interface is passed twice: first as the allocator of the object, then as an
		// argument of its constructor.
		return base::NewThrough<sky::BaseSkyRenderer>(m, k, m);
	}

	BaseCloudRenderer *BaseWeatherRenderer::CreateCloudRenderer(CloudKeyframer *k, base::MemoryInterface *m)
	{
		return base::NewThrough<BaseCloudRenderer>(m, k, m);
	}

	Base2DCloudRenderer *BaseWeatherRenderer::Create2DCloudRenderer(CloudKeyframer *k, base::MemoryInterface *m)
	{
		return base::NewThrough<Base2DCloudRenderer>(m, k, m);
	}

	// The bolt only needs the sky's clock; the cloud keyframer comes with each Render.
	LightningRenderer *BaseWeatherRenderer::CreateLightningRenderer(CloudKeyframer *, sky::SkyKeyframer *sky, base::MemoryInterface *m)
	{
		return base::NewThrough<LightningRenderer>(m, static_cast<sky::SkyInterface *>(sky));
	}

	sky::AtmosphericsRenderer *BaseWeatherRenderer::CreateAtmosphericsRenderer(base::MemoryInterface *m)
	{
		return base::NewThrough<sky::AtmosphericsRenderer>(m, m);
	}

	BasePrecipitationRenderer *BaseWeatherRenderer::CreatePrecipitationRenderer(base::MemoryInterface *m)
	{
		return base::NewThrough<BasePrecipitationRenderer>(m);
	}

	Environment *BaseWeatherRenderer::CreateEnvironment(base::MemoryInterface *m)
	{
		// The environment's keyframers use the default allocator.
		return base::NewThrough<Environment>(m, nullptr);
	}

	// Fills only the pointers that are still null, so a repeated restore keeps the renderers it
	// finds, with their settings. A factory that gave null is asked again on the next restore.
	void BaseWeatherRenderer::CreateSubRenderers()
	{
		if (!environment)
		{
			environment = CreateEnvironment(memoryInterface);
			// Ownership is taken only when the factory really gave an environment; a null one
			// leaves nothing to destroy, and the keyframers below are then null too.
			ownsEnvironment = environment != nullptr;
		}
		CloudKeyframer *clouds2D = environment ? environment->cloud2DKeyframer : nullptr;
		CloudKeyframer *clouds = environment ? environment->cloudKeyframer : nullptr;
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		if (!skyRenderer)
			skyRenderer = CreateSkyRenderer(sky, memoryInterface);
		if (!cloudRenderer)
			cloudRenderer = CreateCloudRenderer(clouds, memoryInterface);
		// This first pass joins the sky and cloud renderers before the remaining factories run.
		// The 2D cloud and atmospherics renderers do not exist yet on a first restore, hence the
		// second pass below.
		ConnectInterfaces();
		if (!lightningRenderer)
			lightningRenderer = CreateLightningRenderer(clouds, sky, memoryInterface);
		// Unlike the other renderers, which are made even with null keyframers, the 2D layer is
		// left out when the environment has no keyframer for it.
		if (!cloud2DRenderer && clouds2D)
			cloud2DRenderer = Create2DCloudRenderer(clouds2D, memoryInterface);
		if (!precipitationRenderer)
			precipitationRenderer = CreatePrecipitationRenderer(memoryInterface);
		if (!atmosphericsRenderer)
			atmosphericsRenderer = CreateAtmosphericsRenderer(memoryInterface);
		ConnectInterfaces();
		// SetSimTimeFlag may have been called before there was a cloud renderer to take the flag,
		// and it passes on only changes, so the held value is handed over here.
		ApplySimTimeFlag();
	}

	// Life cycle.

	void BaseWeatherRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (!r)
			return;
		r->EnsureEffectIsBuilt("hdr", {});
		BaseCloudRenderer::EnsureEffectsAreBuilt(r);
		BasePrecipitationRenderer::EnsureEffectsAreBuilt(r);
		sky::BaseSkyRenderer::EnsureEffectsAreBuilt(r);
		Base2DCloudRenderer::EnsureEffectsAreBuilt(r);
		sky::AtmosphericsRenderer::EnsureEffectsAreBuilt(r);
		LightningRenderer::EnsureEffectsAreBuilt(r);
	}

	// The platform is stored first because RecompileShaders and GetTwoResFramebuffer test it. The
	// sub-renderers are created before the loop that restores them, and the shaders come last,
	// since the constant buffer linked there must already be restored.
	void BaseWeatherRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		CreateSubRenderers();
		compositor.RestoreDeviceObjects(r);
		for (auto &entry : framebuffers)
			entry.second->RestoreDeviceObjects(r);
		hdrConstants.RestoreDeviceObjects(r);
		ForEachSubRenderer([r](auto &s) { s.RestoreDeviceObjects(r); });
		// ConnectInterfaces does nothing without a sky renderer; this line gives the cloud
		// renderer its sky keyframer in that case as well.
		if (cloudRenderer)
			cloudRenderer->SetSkyInterface(environment ? environment->skyKeyframer : nullptr);
		RecompileShaders();
	}

	// The sub-renderers, the environment and the settings survive, so a later RestoreDeviceObjects
	// can bring everything back. The framebuffers are deleted outright and are made anew when a
	// view next asks for one.
	void BaseWeatherRenderer::InvalidateDeviceObjects()
	{
		// Framebuffer ages are differences from this counter, so it may restart only because the
		// framebuffers are all dropped in the same call.
		frameCount = -1;
		delete hdrEffect;
		hdrEffect = nullptr;
		compositor.InvalidateDeviceObjects();
		hdrConstants.InvalidateDeviceObjects();
		for (auto &entry : framebuffers)
		{
			entry.second->InvalidateDeviceObjects();
			delete entry.second;
		}
		// The map holds raw pointers, so clearing it frees no framebuffer; each was deleted in the
		// loop above.
		framebuffers.clear();
		ForEachSubRenderer([](auto &s) { s.InvalidateDeviceObjects(); });
	}

	// Replaces the hdr effect, then has every sub-renderer rebuild its own. Without a platform the
	// old effect is still deleted, but nothing is rebuilt, in the sub-renderers either.
	void BaseWeatherRenderer::RecompileShaders()
	{
		delete hdrEffect;
		hdrEffect = nullptr;
		if (!renderPlatform)
			return;
		compositor.RecompileShaders();
		hdrEffect = renderPlatform->CreateEffect("hdr", crossplatform::EffectDefines());
		// Counts before the null check, so a build that gave no effect also moves the number on
		// and marks earlier results as out of date.
		hdrEffectBuilds++;
		if (hdrEffect)
		{
			// The slots were found in the effect just deleted, so they must be looked up again in
			// the new one before anything is bound through them. The constant buffer is linked
			// anew for the same reason.
			LookUpShaderResources(*hdrEffect, {{&depthTextureMS, "depthTextureMS"},
											   {&depthTextureSlot, "depthTexture"},
											   {&imageCubeArrayTex, "imageCubeArrayTex"},
											   {&nearFarTexture, "nearFarTexture"},
											   {&lightpassTexture, "lightpassTexture"},
											   {&inscatterVolumeTexture, "inscatterVolumeTexture"},
											   {&godraysVolumeTexture, "godraysVolumeTexture"},
											   {&loss2dTexture, "loss2dTexture"},
											   {&inscatter2dTexture, "inscatter2dTexture"},
											   {&skylight2dTexture, "skylight2dTexture"},
											   {&cloud2DTexture, "cloud2DTexture"},
											   {&skyAirTexture, "skyAirTexture"}});
			hdrConstants.LinkToEffect(hdrEffect, "HdrConstants");
		}
		ForEachSubRenderer([](auto &s) { s.RecompileShaders(); });
	}

	void BaseWeatherRenderer::ReloadTextures()
	{
		if (skyRenderer)
			skyRenderer->ReloadTextures();
	}

	// Connections between the sub-renderers.

	sky::SkyKeyframer *BaseWeatherRenderer::GetSkyKeyframer() const
	{
		// The keyframer belongs to the environment, yet it is reported only while a sky renderer
		// exists; code that needs it regardless reads the environment directly.
		return skyRenderer && environment ? environment->skyKeyframer : nullptr;
	}

	CloudKeyframer *BaseWeatherRenderer::GetCloudKeyframer() const { return cloudRenderer ? cloudRenderer->GetCloudKeyframer() : nullptr; }

	float BaseWeatherRenderer::GetMaxFadeDistanceKm() const
	{
		return environment && environment->skyKeyframer ? environment->skyKeyframer->GetMaxDistanceKm() : 0.0f;
	}

	// Without a sky keyframer there is nothing to wait for, so the answer is true. A caller must
	// therefore still test the keyframer for null before reading it, as ConnectSkyTextures does.
	bool BaseWeatherRenderer::SkyLightIsReady() const
	{
		const sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		return !sky || sky->IsInitialized();
	}

	// Only passes pointers and distances on, so it can be repeated whenever a renderer is added or
	// copied. Without a sky renderer nothing is connected. Without a sky keyframer the cloud
	// layers keep their fade distance, while the atmospherics renderer is given 0 km.
	void BaseWeatherRenderer::ConnectInterfaces()
	{
		if (!skyRenderer)
			return;
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		if (cloud2DRenderer)
		{
			cloud2DRenderer->SetSkyInterface(sky);
			// The keyframer counts in kilometres and the cloud layers in metres: 300 km becomes
			// 300000.
			if (sky)
				cloud2DRenderer->maxFadeDistanceMetres = sky->GetMaxDistanceKm() * 1000.0f;
		}
		if (cloudRenderer)
		{
			cloudRenderer->SetSkyInterface(sky);
			skyRenderer->SetCloudKeyframer(cloudRenderer->GetCloudKeyframer());
			if (sky)
				cloudRenderer->maxFadeDistanceMetres = sky->GetMaxDistanceKm() * 1000.0f;
		}
		if (atmosphericsRenderer)
		{
			atmosphericsRenderer->SetSkyKeyframer(sky);
			atmosphericsRenderer->SetMaxDistanceKm(GetMaxFadeDistanceKm());
		}
	}

	// PreRenderUpdate calls this after the sky and cloud renderers have updated, so the textures,
	// haze and cloud placement passed on are those of the current frame.
	void BaseWeatherRenderer::ConnectSkyTextures()
	{
		if (!skyRenderer)
			return;
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		Texture *illumination = skyRenderer->GetIlluminationTexture(), *lightTable = skyRenderer->GetLightTableTexture();
		if (atmosphericsRenderer)
		{
			atmosphericsRenderer->SetIlluminationTexture(illumination);
			// The interpolated keyframe is read only once the sky keyframer has been initialised;
			// until then the atmospherics renderer keeps the haze and colour it has.
			if (sky && SkyLightIsReady())
			{
				const sky::SkyKeyframe &k = sky->GetInterpolatedSkyKeyframe();
				atmosphericsRenderer->SetHazeBaseKm(k.HazeBaseKm);
				// The ambient light is taken at the altitude of the haze base, not at the camera,
				// so one colour serves every view of the frame.
				const sky::float4 c = sky->GetAmbient(k.HazeBaseKm);
				atmosphericsRenderer->SetSkyLookupColour(c.x, c.y, c.z, c.w);
				atmosphericsRenderer->SetHazeScaleKm(k.HazeScaleKm);
				atmosphericsRenderer->SetHaze(k.Haze);
			}
			atmosphericsRenderer->SetMaxDistanceKm(GetMaxFadeDistanceKm());
			if (cloudRenderer)
			{
				const vec3 origin = cloudRenderer->GetCloudOrigin(), scales = cloudRenderer->GetCloudScales();
				atmosphericsRenderer->SetCloudOriginAndScales(sky::float4(origin.x, origin.y, origin.z, 0.0f),
															 sky::float4(scales.x, scales.y, scales.z, 0.0f));
			}
		}
		// Each visible layer reads the sky's light tables at the fades' range.
		for (BaseCloudRenderer *layer : {static_cast<BaseCloudRenderer *>(cloudRenderer), static_cast<BaseCloudRenderer *>(cloud2DRenderer)})
		{
			const CloudKeyframer *k = layer ? layer->GetCloudKeyframer() : nullptr;
			// A hidden layer keeps its former textures and range. They are refreshed in the first
			// frame it is visible again, because this runs every frame.
			if (!k || !k->IsVisible())
				continue;
			if (sky)
				layer->maxFadeDistanceMetres = sky->GetMaxDistanceKm() * 1000.0f;
			layer->SetIlluminationTexture(illumination);
			layer->SetLightTableTexture(lightTable, skyRenderer->GetLightTableWrites());
		}
	}

	void BaseWeatherRenderer::ApplySimTimeFlag()
	{
		if (cloudRenderer)
			cloudRenderer->useKeyframeTime = simTimeFlag;
	}

	// Nothing is stored here: a matrix that arrives before the precipitation renderer exists is
	// dropped, so the host has to set it after the first restore.
	void BaseWeatherRenderer::SetCubemapTransform(const float *matrix16)
	{
		if (precipitationRenderer)
			precipitationRenderer->SetCubemapTransform(matrix16);
	}

	// As with the cubemap transform, the texture is passed straight on and not remembered for a
	// precipitation renderer made later.
	void BaseWeatherRenderer::SetSceneTexture(Texture *texture)
	{
		if (precipitationRenderer)
			precipitationRenderer->SetSceneTexture(texture);
	}

	// Copies only between renderers that both objects have; the 2D cloud, lightning, precipitation
	// and atmospherics renderers are left as they are. The final ConnectInterfaces points the
	// copied renderers at this object's own environment again.
	BaseWeatherRenderer &BaseWeatherRenderer::CopyFrom(const BaseWeatherRenderer &other)
	{
		if (skyRenderer && other.skyRenderer)
			*skyRenderer = *other.skyRenderer;
		if (cloudRenderer && skyRenderer && cloudRenderer->GetCloudKeyframer())
			cloudRenderer->GetCloudKeyframer()->SetSecondsPerDay(kSecondsPerDayF);
		if (cloudRenderer && other.cloudRenderer)
			*cloudRenderer = *other.cloudRenderer;
		ConnectInterfaces();
		return *this;
	}

	// Settings.

	void BaseWeatherRenderer::SetSimpleCloudShadowSharpness(float v) { StoreClamped(simpleCloudShadowSharpness, v, 0.0f, 1.0f); }
	// A value outside the range is moved to the nearer limit rather than refused: 12 km is stored
	// as 10.
	void BaseWeatherRenderer::SetCloudThresholdDistanceKm(float v) { StoreClamped(cloudThresholdDistanceKm, v, 0.0f, 10.0f); }
	void BaseWeatherRenderer::SetMinimumStarPixelSize(float v) { StoreClamped(minimumStarPixelSize, v, 0.0f, 10.0f); }
	void BaseWeatherRenderer::SetDepthTemporalAlpha(float v) { StoreClamped(depthTemporalAlpha, v, 0.01f, 1.0f); }
	void BaseWeatherRenderer::SetMaxCubemapResolution(int v) { StoreClamped(maxCubemapResolution, v, 16, 4096); }
	void BaseWeatherRenderer::SetSavedCubemapFaceSize(int v) { StoreClamped(savedCubemapFaceSize, v, 16, 4096); }

	void BaseWeatherRenderer::SetDownscale(float v)
	{
		// The hook runs only when the clamped value differs from the one held: with 16 held, a
		// request for 20 clamps to 16 and calls nothing.
		if (StoreClamped(downscale, v, 1.0f, kMaxDownscale))
			OnDownscaleChanged();
	}

	void BaseWeatherRenderer::SetSimTimeFlag(bool v)
	{
		if (base::StoreIfChanged(simTimeFlag, v))
			ApplySimTimeFlag();
	}

	// The once-a-frame update.

	int BaseWeatherRenderer::PreRenderUpdate(DeviceContext &deviceContext, double realTime)
	{
		// The order of the steps carries data. The sky and clouds update first, the cloud shadow
		// is drawn next and handed to the air, ground and rain, then the sky's tables go to their
		// readers, and precipitation comes last with the fall speeds set on the way.
		crossplatform::ProfileScope scope(deviceContext, "PreRenderUpdate");
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		CloudKeyframer *clouds = environment ? environment->cloudKeyframer : nullptr;
		// Read before any renderer updates; UpdatePrecipitation stores it as previousSkyTime.
		const float skyTime = sky ? sky->GetTime() : 0.0f;
		if (lightningRenderer)
			lightningRenderer->PreRenderUpdate(deviceContext, float(realTime));
		if (skyRenderer)
			skyRenderer->PreRenderUpdate(deviceContext);
		{
			crossplatform::ProfileScope cloudScope(deviceContext, "2");
			if (cloudRenderer)
			{
				cloudRenderer->PreRenderUpdate(deviceContext, realTime);
				// The shadow has to be drawn after the clouds have updated and before its record
				// is fetched below, or the readers would get the previous frame's shadow.
				cloudRenderer->RenderCloudShadow(deviceContext);
				const CloudShadowStruct &shadow = cloudRenderer->GetCloudShadowStruct();
				if (atmosphericsRenderer && atmosphericsRenderer->IsEnabled())
				{
					atmosphericsRenderer->SetCloudShadow(CastShadow(shadow, clouds));
					if (clouds)
						atmosphericsRenderer->SetCloudLightAsymmetry(clouds->GetInterpolatedCloudKeyframe().lightAsymmetry);
				}
				// The ground below the layer lies in the same shadow.
				if (skyRenderer)
					skyRenderer->SetCloudShadow(CastShadow(shadow, clouds));
				if (precipitationRenderer)
				{
					// Without a cloud keyframer the precipitation renderer keeps the particle
					// count, sizes and speeds it already has.
					if (clouds)
					{
						precipitationRenderer->SetMaxParticles(clouds->GetMaxPrecipitationParticles());
						precipitationRenderer->SetRainFallSpeedMS(clouds->GetRainFallSpeedMS());
						precipitationRenderer->SetSnowFallSpeedMS(clouds->GetSnowFallSpeedMS());
						precipitationRenderer->SetPrecipitationRadiusMetres(clouds->GetPrecipitationRadiusMetres());
						precipitationRenderer->SetRainDropSizeMm(clouds->GetRainDropSizeMm());
						precipitationRenderer->SetSnowFlakeSizeMm(clouds->GetSnowFlakeSizeMm());
					}
					// The rain map comes from the record as it is, not through CastShadow, so
					// hiding the cloud layer does not take the textures away from the rain.
					precipitationRenderer->SetRainMap(shadow);
				}
			}
			if (cloud2DRenderer)
				cloud2DRenderer->PreRenderUpdate(deviceContext, realTime);
		}
		{
			crossplatform::ProfileScope connectScope(deviceContext, "3");
			if (skyRenderer && cloudRenderer && cloudRenderer->GetCloudKeyframer())
				cloudRenderer->GetCloudKeyframer()->SetSecondsPerDay(kSecondsPerDayF);
			ConnectSkyTextures();
			if (atmosphericsRenderer)
				atmosphericsRenderer->PurgeUnusedScatteringVolumes(deviceContext);
		}
		{
			crossplatform::ProfileScope precipitationScope(deviceContext, "4");
			// The real-time step and the smoothed precipitation step advance
			// with the precipitation renderer, which reads them.
			if (precipitationRenderer)
				UpdatePrecipitation(deviceContext, realTime, skyTime);
		}
		// A fresh or invalidated object holds -1, which is lifted to 1 and then counted, so the
		// first call returns 2, the next 3, and the count starts over in the same way after
		// InvalidateDeviceObjects.
		if (frameCount < 1)
			frameCount = 1;
		return ++frameCount;
	}

	// The precipitation renderer must exist: it is used here without a test, and PreRenderUpdate
	// makes the check.
	void BaseWeatherRenderer::UpdatePrecipitation(DeviceContext &deviceContext, double realTime, float skyTime)
	{
		sky::SkyKeyframer *sky = environment ? environment->skyKeyframer : nullptr;
		CloudKeyframer *clouds = environment ? environment->cloudKeyframer : nullptr;
		// A stored time of 0 means that there was no earlier frame, so the first step is 0 instead
		// of the whole clock value. A clock that starts at exactly 0 therefore gets a zero step on
		// its second frame too. The subtraction is done in double before narrowing, which keeps a
		// short step exact enough even when the clock is large.
		timeStepSeconds = lastRealTime != 0.0 ? float(realTime - lastRealTime) : 0.0f;
		lastRealTime = realTime;
		previousSkyTime = skyTime;
		// The sky's step is in days: 0.00001 of a day is 0.864 s, which is cut to 0.1 s so that
		// fast game time does not fling the particles. Only the upper end is limited here; a sky
		// clock that runs backwards gives a negative step.
		const float gameStep = sky ? std::min(sky->GetTimeStep() * kSecondsPerDayF, kMaxGameStepSeconds) : 0.0f;
		if (cloudRenderer)
			precipitationRenderer->SetNoiseTexture(cloudRenderer->GetNoiseTexture3D());
		const float step = precipitationRenderer->UsesGameTime() ? gameStep : timeStepSeconds;
		// Moves 8 percent of the way to the new step each frame: from 0 with steps of 0.1 s it
		// goes to 0.008, then 0.01536. The real-time step has no upper limit, so a pause of 2 s
		// adds 0.16 s at once and fades over the next frames. The lower limit stops a backward
		// clock from making the step negative.
		smoothedStep = std::max(0.0f, smoothedStep * (1.0f - kStepSmoothing) + kStepSmoothing * step);
		precipitationRenderer->PreRenderUpdate(deviceContext, smoothedStep);
		// Without a cloud keyframer the time step has still been advanced, but wind, waver, snow
		// share and intensity stay as last set.
		if (!clouds)
			return;
		const CloudKeyframe &k = clouds->GetInterpolatedCloudKeyframe();
		precipitationRenderer->SetSkyInterface(sky);
		precipitationRenderer->SetWindEffect(k.precipitationWindEffect);
		precipitationRenderer->SetWaver(k.precipitationWaver);
		precipitationRenderer->SetRainToSnow(k.rainToSnow);
		precipitationRenderer->SetIntensity(k.precipitation);
		// The keyframe holds the direction in radians and SetWind takes degrees: half of pi
		// becomes 90.
		precipitationRenderer->SetWind(k.windSpeed, k.windDirection * 180.0f / math::kPiF);
	}

	// Per-view framebuffers.

	TwoResFramebuffer *BaseWeatherRenderer::GetTwoResFramebuffer(int viewId)
	{
		// The map owns each framebuffer. The returned pointer lasts until RemoveView, ReleaseView,
		// CleanUp or InvalidateDeviceObjects drops the view, so callers should fetch it again each
		// frame rather than keep it.
		auto it = framebuffers.find(viewId);
		if (it != framebuffers.end())
			return it->second;
		auto *fb = new TwoResFramebuffer(frameCount);
		// The default is applied only at creation; a later SetDefaultAmortization does not reach
		// views that already have a framebuffer.
		fb->SetAmortization(defaultAmortization);
		framebuffers[viewId] = fb;
		// Before the platform is known the framebuffer is left unrestored; RestoreDeviceObjects
		// goes through the map and completes it.
		if (renderPlatform)
			fb->RestoreDeviceObjects(renderPlatform);
		return fb;
	}

	Texture *BaseWeatherRenderer::GetCloudCubemapTexture(int viewId) const
	{
		// Looks the view up without creating it, so asking about an unknown view gives null and
		// leaves the map unchanged.
		auto it = framebuffers.find(viewId);
		return it == framebuffers.end() ? nullptr : it->second->GetFramebuffer(0);
	}

	void BaseWeatherRenderer::RemoveView(int viewId)
	{
		base::DeleteEntry(framebuffers, viewId);
	}

	void BaseWeatherRenderer::ReleaseView(int viewId)
	{
		RemoveView(viewId);
		if (skyRenderer)
		{
			// The sky renderer is handled apart because it also holds a lighting query under a
			// derived id: for view 1 that is 646017339. The id must come from MakeViewQueryId, or
			// the query would not be found.
			skyRenderer->ReleaseView(viewId);
			skyRenderer->RemoveLightingQuery(MakeViewQueryId(viewId));
		}
		// These three share the ViewStateHolder base, so one lambda taking that type serves them
		// all, and absent ones are skipped.
		base::ForEachPresent([viewId](crossplatform::ViewStateHolder &r) { r.ReleaseView(viewId); }, atmosphericsRenderer, cloudRenderer,
							 precipitationRenderer);
	}

	// The age has to exceed maxAge: with maxAge 60 at frame 100, a view last used in frame 40
	// stays and one last used in frame 39 goes.
	void BaseWeatherRenderer::CleanUp(int maxAge)
	{
		for (auto it = framebuffers.begin(); it != framebuffers.end(); ++it)
			if (frameCount - it->second->GetLastUsedFrame() > maxAge)
			{
				delete it->second;
				framebuffers.erase(it);
				// Erasing invalidates the iterator, so the loop has to end here; further stale
				// views wait for later calls.
				return;
			}
	}

	CompositingTextures BaseWeatherRenderer::GetCompositingTextures(const crossplatform::ViewStruct &view)
	{
		CompositingTextures t;
		// This creates the framebuffer for a view that has none yet, so the call can add an entry
		// to the map.
		TwoResFramebuffer *fb = GetTwoResFramebuffer(view.view_id);
		t.nearFarTexture = fb->GetFramebuffer(2);
		// The cloud raytrace writes its distances in km.
		if (t.nearFarTexture && t.nearFarTexture->IsValid())
			t.cloudViewParams = vec4(1000.0f, 0.0f, 0.0f, 0.0f);
		t.inscatterVolumeTexture = fb->GetVolumeTexture(0);
		if (skyRenderer)
			if (sky::LocalFadeTextures *fades = skyRenderer->GetFadeTextures(view.view_id))
				t.loss2dTexture = fades->lossTexture;
		// The range is the sky's fade distance in metres, or 0 without a sky keyframer; only the
		// first three parameters are kept.
		const vec4 p = crossplatform::GetDepthToDistanceParameters(view, GetMaxFadeDistanceKm() * 1000.0f);
		t.depthToLinFadeDistParams = vec3(p.x, p.y, p.z);
		return t;
	}

	void BaseWeatherRenderer::FillTerrainLighting(const crossplatform::ViewStruct &view, terrain::AerialPerspective &aerial,
												  terrain::TerrainCloudShadow &shadow)
	{
		// Both outputs are reset before anything is filled in, so a caller that reuses its structs
		// never keeps the textures of another view or frame when the fades or the cloud renderer
		// are absent.
		aerial = terrain::AerialPerspective();
		if (skyRenderer)
			if (sky::LocalFadeTextures *fades = skyRenderer->GetFadeTextures(view.view_id))
			{
				aerial.lossTexture = fades->lossTexture;
				aerial.inscatterTexture = fades->inscatterTexture;
				aerial.maxDistanceMetres = GetMaxFadeDistanceKm() * 1000.0f;
			}
		shadow = terrain::TerrainCloudShadow();
		if (!cloudRenderer)
			return;
		const CloudShadowStruct &s = cloudRenderer->GetCloudShadowStruct();
		shadow.texture = s.cloudShadowTexture;
		// The record's origin is in kilometres and the terrain works in metres: -50 becomes
		// -50000.
		shadow.originMetres = crossplatform::vec2(s.origin.x * 1000.0f, s.origin.y * 1000.0f);
		// The shadow texture spans the cloud layer, corner to corner: the
		// struct's scale is a fixed 400 km and mapped the ground near the
		// layer's centre to a corner of the texture.
		const CloudKeyframer *layer = cloudRenderer->GetCloudKeyframer();
		const float widthMetres = layer ? 1000.0f * layer->GetInterpolatedCloudKeyframe().cloudWidth : 0.0f;
		shadow.sizeMetres = crossplatform::vec2(widthMetres, widthMetres);
		shadow.shadowRangeMetres = s.shadowRangeMetres;
		// The shadow counts only when there is both a texture and a layer of positive width;
		// without a cloud keyframer the width is 0 and the shadow is switched off.
		shadow.strength = s.cloudShadowTexture && widthMetres > 0.0f ? 1.0f : 0.0f;
	}

	int BaseWeatherRenderer::GetLightningBolt(LightningStrikeRecord *strikes, int count, float time, float realTime)
	{
		CloudKeyframer *k = environment ? environment->cloudKeyframer : nullptr;
		// The tests run from left to right, so the records may already have been written when a
		// missing cloud renderer makes the result 0. Callers must go by the return value, not by
		// the contents of the records.
		if (!k || !strikes || count <= 0 || !k->GetLightningStrikes(strikes, count, time, realTime) || !cloudRenderer)
			return 0;
		// The cloud at the bolt's start decides whether it shows and how
		// brightly: the query answers one frame late, so the first call of a
		// strike reports none.
		const VolumeQueryResult q = cloudRenderer->GetVolumeQuery(kLightningQueryId, strikes[0].startPos * 0.001f);
		// Written as a negated comparison so that a density that is not a number is refused
		// together with zero and negative ones.
		if (q.valid == 0 || !(q.density > 0.0f))
			return 0;
		// The cloud's density scales the brightness, so 0.5 halves it. Only the first record is
		// tested and changed, whatever the count.
		strikes[0].brightness *= q.density;
		return 1;
	}
}
