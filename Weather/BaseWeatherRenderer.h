#pragma once
// Everything that draws the weather of one Environment: the sky, cloud, 2D
// cloud, lightning, precipitation and atmospherics renderers (each made by an
// overridable factory on the first restore, and each optional: a factory may
// give none and every step then skips it), the depth downscale, the effect
// "hdr" that composites a view, and one two-resolution cloud framebuffer per
// view.
//
// Per frame: PreRenderUpdate once, then Render for each view, which draws
// the celestial background, the view's low-resolution clouds and the
// composite of clouds and atmospherics into the bound target, then lightning
// and precipitation.
#include "Base/NonCopyable.h"
#include "Clouds/MixedResolutionCompositor.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Math/WrappingSum.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/HdrConstants.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"
#include "Sky/GroundLight.h"
#include "Weather/CompositeSelection.h"
#include "Weather/RenderFlags.h"

#include <unordered_map>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class BaseSkyRenderer;
	class SkyKeyframer;
	class AtmosphericsRenderer;
	struct ScatteringVolume;
	struct LocalFadeTextures;
}

namespace vanto::terrain
{
	struct AerialPerspective;
	struct TerrainCloudShadow;
}

namespace vanto::clouds
{
	class BaseCloudRenderer;
	class Base2DCloudRenderer;
	class BasePrecipitationRenderer;
	class CloudKeyframer;
	class Environment;
	class LightningRenderer;
	struct LightningStrikeRecord;

	using crossplatform::int4;
	using crossplatform::vec3;
	using crossplatform::vec4;

	// The per-view textures that lightning and the frame owner's transparency
	// test read to fade what they draw as the composite does.
	struct CompositingTextures
	{
		// The clouds seen from the view, a cube array: (near km, mean km, 0, opacity).
		crossplatform::Texture *nearFarTexture = nullptr;
		crossplatform::Texture *inscatterVolumeTexture = nullptr;
		crossplatform::Texture *loss2dTexture = nullptr;
		// x: metres per unit of nearFarTexture's distances; 0 when it holds no clouds.
		vec4 cloudViewParams;
		vec3 depthToLinFadeDistParams;
	};

	class BaseWeatherRenderer : public base::NonCopyable, public crossplatform::ViewStateHolder
	{
	public:
		// The cloud renderer's point query that lightning and the lightning-bolt query share.
		static constexpr int kLightningQueryId = 827613;
		static constexpr int kViewQueryIdOffset = 646017338;

		BaseWeatherRenderer(Environment *environment, base::MemoryInterface *memoryInterface);
		virtual ~BaseWeatherRenderer();

		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		virtual void ReloadTextures();
		virtual void RecompileShaders();
		virtual void RenderCelestialBackground(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct *view,
											   RenderFlags flags, crossplatform::Texture *depthTexture, const vec4 *depthViewportTex,
											   float exposure);
		// depthViewports and targetViewports: null, or three (x, y, width,
		// height) viewports: the whole view, the left eye, the right eye.
		// colour: drawing a cubemap, the albedo of the ground in its lower
		// half (sky::GroundAlbedoOf: black or none keeps the mean land's);
		// not changed.
		virtual void Render(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct *view, RenderFlags flags,
							float exposure, float gamma, crossplatform::Texture *depthTexture, crossplatform::Texture *cubemapTexture,
							const int4 *depthViewports, const int4 *targetViewports, vec3 *colour, int amortization);
		// True when the volumetric cloud renderer wrote a light pass.
		virtual bool RenderMixedResolution(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct *view,
										   crossplatform::Texture *depthTexture, RenderFlags flags, float exposure, float gamma,
										   const int4 *depthViewports);
		virtual void CompositeAtmospherics(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct *view,
										   RenderFlags flags, float exposure, float gamma, bool depthBlending,
										   crossplatform::Texture *depthTexture, const vec4 *depthViewportTex, bool withLightpass,
										   const vec3 *colour);
		virtual void RenderLightning(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
									 const vec4 *depthViewportTex, float brightnessScale);
		virtual void RenderPrecipitation(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
										 crossplatform::Texture *cubemapTexture, const vec4 *depthViewportTex, const vec3 *lightColour0,
										 const vec3 *lightColour1, bool writeAlpha);
		// Once a frame before any view; returns the frame count (2 after the
		// first call). The real time in seconds runs on in double to the
		// clouds and precipitation, which a float would step by 1/8 s in three
		// weeks; the float form takes a host's float clock.
		virtual int PreRenderUpdate(crossplatform::DeviceContext &deviceContext, double realTime);
		int PreRenderUpdate(crossplatform::DeviceContext &deviceContext, float realTime) { return PreRenderUpdate(deviceContext, double(realTime)); }
		virtual void ConnectInterfaces();
		// Factories: each makes its renderer through the memory interface, or gives null.
		virtual sky::BaseSkyRenderer *CreateSkyRenderer(sky::SkyKeyframer *skyKeyframer, base::MemoryInterface *memoryInterface);
		virtual BaseCloudRenderer *CreateCloudRenderer(CloudKeyframer *cloudKeyframer, base::MemoryInterface *memoryInterface);
		virtual Base2DCloudRenderer *Create2DCloudRenderer(CloudKeyframer *cloudKeyframer, base::MemoryInterface *memoryInterface);
		virtual LightningRenderer *CreateLightningRenderer(CloudKeyframer *cloudKeyframer, sky::SkyKeyframer *skyKeyframer,
														   base::MemoryInterface *memoryInterface);
		virtual sky::AtmosphericsRenderer *CreateAtmosphericsRenderer(base::MemoryInterface *memoryInterface);
		virtual BasePrecipitationRenderer *CreatePrecipitationRenderer(base::MemoryInterface *memoryInterface);
		virtual Environment *CreateEnvironment(base::MemoryInterface *memoryInterface);
		// The view's framebuffer, made (and restored) on first use.
		virtual TwoResFramebuffer *GetTwoResFramebuffer(int viewId);
		// The cloud amortization factor a view's framebuffer starts with.
		void SetDefaultAmortization(int factor) { defaultAmortization = factor; }
		int GetDefaultAmortization() const { return defaultAmortization; }
		virtual bool RenderLowResolutionClouds(crossplatform::DeviceContext &deviceContext, float factor, float godrayStrength,
											   RenderFlags flags, int mode, crossplatform::Texture *nearFarTexture,
											   sky::ScatteringVolume *scatteringVolume, const vec4 *region, AmortizationStruct *amortization);
		// Every frame: the sky's textures and values to the renderers that read them.
		virtual void ConnectSkyTextures();

		// Asks the platform to build every effect the weather draws with.
		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);

		void RenderCubemapToScreenspaceVisibility(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *target);
		void RenderOverlays(crossplatform::DeviceContext &deviceContext, int viewId);
		void RenderCompositingOverlay(crossplatform::DeviceContext &deviceContext, int x, int y, int width, int height, int viewId);
		void PrepareDepthDebug(crossplatform::DeviceContext &deviceContext, int x, int y, int width, int height, int viewId);
		// Renders the weather around the origin into a cubemap of the saved
		// face size and saves it (the platform reports what it cannot save).
		void SaveCubemap(crossplatform::RenderPlatform *platform, const char *filename, float exposure, float gamma);

		sky::BaseSkyRenderer *GetSkyRenderer() const { return skyRenderer; }
		BaseCloudRenderer *GetCloudRenderer() const { return cloudRenderer; }
		Base2DCloudRenderer *Get2DCloudRenderer() const { return cloud2DRenderer; }
		LightningRenderer *GetLightningRenderer() const { return lightningRenderer; }
		BasePrecipitationRenderer *GetPrecipitationRenderer() const { return precipitationRenderer; }
		sky::AtmosphericsRenderer *GetAtmosphericsRenderer() const { return atmosphericsRenderer; }
		Environment *GetEnvironment() const { return environment; }
		void SetEnvironment(Environment *e) { environment = e; }
		// The environment's sky keyframer when a sky renderer exists, else null.
		sky::SkyKeyframer *GetSkyKeyframer() const;
		// The cloud renderer's keyframer, or null.
		CloudKeyframer *GetCloudKeyframer() const;
		// The sky's colours at an altitude (km), computed on each call; until
		// there is a sky renderer with a lit sky: (1, 1, 1, 1), (1, 1, 1, 1) and
		// (0, 0, 0, 1). Sunlight and moonlight are the bodies' irradiance
		// through the air down to that altitude (alpha 1); the lookup colour is
		// the ambient light the atmospherics renderer is given.
		crossplatform::vec4 GetSunlightColour(float altitudeKm) const;
		crossplatform::vec4 GetSkyLookupColour(float altitudeKm) const;
		crossplatform::vec4 GetMoonlightColour(float altitudeKm) const;
		void SetCubemapTransform(const float *matrix16);
		void SetSceneTexture(crossplatform::Texture *texture);
		void ApplySimTimeFlag();
		virtual void PrepareDownscale(float) {}
		virtual void OnDownscaleChanged() {}
		// Fills the first of count records from the storm's current bolt, when
		// the cloud there has been measured and is not empty; 1 when it did.
		int GetLightningBolt(LightningStrikeRecord *strikes, int count, float time, float realTime);
		bool HasView(int viewId) const { return framebuffers.count(viewId) != 0; }
		const std::unordered_map<int, TwoResFramebuffer *> &GetFramebuffers() const { return framebuffers; }
		crossplatform::Texture *GetCloudCubemapTexture(int viewId) const;
		void RemoveView(int viewId);
		// Everything kept for the view: its framebuffer, and in the renderers
		// made here its fades, scattering volume, cloud slices and queries,
		// precipitation store and lighting query.
		void ReleaseView(int viewId) override;
		// The id of a view's camera query, in the sky and cloud renderers. A
		// host's view id can be any int: the sum wraps rather than overflows.
		static int MakeViewQueryId(int viewId) { return math::WrappingSum(viewId, kViewQueryIdOffset); }
		// Drops at most one view whose framebuffer is older than maxAge frames.
		void CleanUp(int maxAge);
		CompositingTextures GetCompositingTextures(const crossplatform::ViewStruct &view);
		// What the terrain is faded and shadowed with for the view.
		void FillTerrainLighting(const crossplatform::ViewStruct &view, terrain::AerialPerspective &aerialPerspective,
								 terrain::TerrainCloudShadow &cloudShadow);
		// Copies the other's keyframers into this one's.
		BaseWeatherRenderer &CopyFrom(const BaseWeatherRenderer &other);

		// Settings, clamped to their ranges; a setter stores only a changed value.
		float GetSimpleCloudShadowSharpness() const { return simpleCloudShadowSharpness; }
		void SetSimpleCloudShadowSharpness(float v);
		float GetCloudThresholdDistanceKm() const { return cloudThresholdDistanceKm; }
		void SetCloudThresholdDistanceKm(float v);
		float GetMinimumStarPixelSize() const { return minimumStarPixelSize; }
		void SetMinimumStarPixelSize(float v);
		float GetDepthTemporalAlpha() const { return depthTemporalAlpha; }
		void SetDepthTemporalAlpha(float v);
		bool GetShowCelestials() const { return showCelestials; }
		void SetShowCelestials(bool v) { showCelestials = v; }
		bool GetShowCompositing() const { return showCompositing; }
		void SetShowCompositing(bool v) { showCompositing = v; }
		bool GetShow3DCloudTextures() const { return show3DCloudTextures; }
		void SetShow3DCloudTextures(bool v) { show3DCloudTextures = v; }
		bool GetShow2DCloudTextures() const { return show2DCloudTextures; }
		void SetShow2DCloudTextures(bool v) { show2DCloudTextures = v; }
		bool GetShowFades() const { return showFades; }
		void SetShowFades(bool v) { showFades = v; }
		bool GetShowRainTextures() const { return showRainTextures; }
		void SetShowRainTextures(bool v) { showRainTextures = v; }
		bool GetShowCelestialDisplay() const { return showCelestialDisplay; }
		void SetShowCelestialDisplay(bool v) { showCelestialDisplay = v; }
		bool GetShowCloudEditDisplay() const { return showCloudEditDisplay; }
		void SetShowCloudEditDisplay(bool v) { showCloudEditDisplay = v; }
		float GetDepthSamplingPixelRange() const { return depthSamplingPixelRange; }
		void SetDepthSamplingPixelRange(float v) { depthSamplingPixelRange = v; }
		bool GetSimTimeFlag() const { return simTimeFlag; }
		void SetSimTimeFlag(bool v);
		float GetDownscale() const { return downscale; }
		// Clamps to [1, kMaxDownscale], the one range hosts and hooks see.
		void SetDownscale(float v);
		static constexpr float kMaxDownscale = 16.0f;
		int GetMaxCubemapResolution() const { return maxCubemapResolution; }
		void SetMaxCubemapResolution(int v);
		// The face size of the cubemap SaveCubemap renders, and the view id
		// it draws under (far from the frame owner's and the hosts' cube views).
		static constexpr int kSavedCubemapViewId = 1000000000;
		int GetSavedCubemapFaceSize() const { return savedCubemapFaceSize; }
		void SetSavedCubemapFaceSize(int v);

		int GetFrameCount() const { return frameCount; }
		float GetTimeStepSeconds() const { return timeStepSeconds; }
		float GetSmoothedTimeStep() const { return smoothedStep; }
		crossplatform::Effect *GetHdrEffect() const { return hdrEffect; }
		const crossplatform::HdrConstants &GetHdrConstants() const { return hdrConstants; }
		MixedResolutionCompositor &GetCompositor() { return compositor; }
		// The sky keyframer's maximum fade distance, or 0 without a sky keyframer.
		float GetMaxFadeDistanceKm() const;

		bool compositeDebugMode = false;

	protected:
		// The first step of every restore: the environment and the missing sub-renderers.
		void CreateSubRenderers();
		void DestroySubRenderers();
		// call(renderer) for each sub-renderer there is.
		template <typename Call>
		void ForEachSubRenderer(Call call);
		// False until the sky keyframer's first update: precipitation, lit with
		// its lookups, waits for it.
		bool SkyLightIsReady() const;
		// The precipitation's time step, clock and the interpolated keyframe's settings, once a frame.
		void UpdatePrecipitation(crossplatform::DeviceContext &deviceContext, double realTime, float skyTime);
		// The previous frame's camera light for the view, dimmed by the clouds over the camera.
		void QueryCameraLighting(const crossplatform::ViewStruct &view, vec4 &sunIrradiance, vec4 &moonIrradiance, bool &valid);
		// The depth viewport i in texture coordinates; the whole texture when there is none.
		static vec4 DepthViewportTexCoords(const int4 *depthViewports, int i, const crossplatform::Texture *depthTexture);
		// The view's scattering volume when the atmospherics renderer wrote it
		// with god rays in this frame and a composite of this kind reads it; else null.
		const sky::ScatteringVolume *CurrentScatteringVolume(const crossplatform::DeviceContext &deviceContext, bool cubemap) const;
		// The view's table of the air to the fades' end (hdr effect, PS_SkyAirTable),
		// drawn when the fades or the phase's constants have moved on; null without fades.
		crossplatform::Texture *UpdateSkyAir(crossplatform::DeviceContext &deviceContext, sky::LocalFadeTextures &fades);

		float simpleCloudShadowSharpness = 0.01f;
		float cloudThresholdDistanceKm = 0.1f;
		float minimumStarPixelSize = 0.0f;
		float depthTemporalAlpha = 0.1f;
		bool showCelestials = true;
		bool showCompositing = false;
		bool show3DCloudTextures = false;
		bool show2DCloudTextures = false;
		bool showFades = false;
		bool showRainTextures = false;
		bool showCelestialDisplay = false;
		bool showCloudEditDisplay = false;
		float depthSamplingPixelRange = 1.5f;
		bool simTimeFlag = false;
		float downscale = 4.0f;
		int maxCubemapResolution = 512;
		// Each frame traces one texel of a cell of 3 x 2: a view's clouds cost a
		// sixth, newly seen texels are traced whole.
		int defaultAmortization = 4;
		int savedCubemapFaceSize = 1024;
		// The ground's albedo in the cubemap face being drawn.
		vec3 cubeGroundAlbedo = vec3(sky::kGroundAlbedo, sky::kGroundAlbedo, sky::kGroundAlbedo);

		MixedResolutionCompositor compositor;
		std::unordered_map<int, TwoResFramebuffer *> framebuffers;
		bool ownsEnvironment = false;
		float timeStepSeconds = 0.0f;
		// The precipitation's time step, smoothed from frame to frame.
		float smoothedStep = 0.0f;
		Environment *environment = nullptr;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		LightningRenderer *lightningRenderer = nullptr;
		sky::BaseSkyRenderer *skyRenderer = nullptr;
		BaseCloudRenderer *cloudRenderer = nullptr;
		Base2DCloudRenderer *cloud2DRenderer = nullptr;
		BasePrecipitationRenderer *precipitationRenderer = nullptr;
		sky::AtmosphericsRenderer *atmosphericsRenderer = nullptr;
		float previousSkyTime = 0.0f;
		double lastRealTime = 0.0;
		int frameCount = -1;
		base::MemoryInterface *memoryInterface = nullptr;
		crossplatform::Effect *hdrEffect = nullptr;
		// Counts the hdr effect's builds: a sky air table another drew is drawn anew.
		uint64_t hdrEffectBuilds = 0;
		crossplatform::ShaderResource depthTextureMS, depthTextureSlot, imageCubeArrayTex, nearFarTexture, lightpassTexture,
			inscatterVolumeTexture, godraysVolumeTexture, loss2dTexture, inscatter2dTexture, skylight2dTexture, cloud2DTexture,
			skyAirTexture;
		crossplatform::ConstantBuffer<crossplatform::HdrConstants> hdrConstants;
	};
}
