#pragma once
// Rain and snow as particles in a box around each view's camera. Nothing
// holds the particles: each view draws six vertices a particle with no vertex
// buffer, and the effect "rain" places every particle from its vertex index
// and the constants written here (box offsets, fall velocity, phase).
//
// Per frame the owner calls the setters, then PreRenderUpdate once; per view
// SetIntensity (the view's local amount) and Render. A view's smoothed amount
// and box position live in a store that goes once the view is not rendered
// for more than 60 frames.
#include "Base/StoreIfChanged.h"
#include "Weather/PrecipitationConstants.h"
#include "Weather/PrecipitationMaths.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

namespace vanto::sky
{
	class SkyInterface;
}

namespace vanto::clouds
{
	struct CloudShadowStruct;

	class BasePrecipitationRenderer : public crossplatform::ViewStateHolder
	{
	public:
		using ViewStore = PrecipitationViewStore;

		// Which techniques Render's mode selects (any other mode draws no rain).
		enum Mode : int
		{
			kNoCubemap = 1,
			kCubemap = 2, // the skylight cubemap when one is given
			kNormal = 3	  // drops shaded as small spheres
		};

		BasePrecipitationRenderer();
		BasePrecipitationRenderer(const BasePrecipitationRenderer &) = delete;
		BasePrecipitationRenderer &operator=(const BasePrecipitationRenderer &) = delete;
		virtual ~BasePrecipitationRenderer();

		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		// Draws the view's particles into the bound target. depthTexture is the
		// host's depth of the view (required); cubemapTexture the skylight
		// cubemap or null; lightColour0 and 1 the sun's and moon's irradiance;
		// time in seconds, in double: after weeks of real time a float's step
		// is longer than a frame. The float form takes a float clock.
		virtual void Render(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, crossplatform::Texture *cubemapTexture,
							float maxFadeDistanceMetres, const crossplatform::vec4 &depthViewport, const crossplatform::vec3 &lightColour0,
							const crossplatform::vec3 &lightColour1, int mode, double time, bool writeAlpha);
		void Render(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, crossplatform::Texture *cubemapTexture,
					float maxFadeDistanceMetres, const crossplatform::vec4 &depthViewport, const crossplatform::vec3 &lightColour0,
					const crossplatform::vec3 &lightColour1, int mode, float time, bool writeAlpha)
		{
			Render(deviceContext, depthTexture, cubemapTexture, maxFadeDistanceMetres, depthViewport, lightColour0, lightColour1, mode,
				   double(time), writeAlpha);
		}
		virtual void RecompileShaders();
		// Once a frame: drops at most one stale view store, then the fall velocity.
		virtual void PreRenderUpdate(crossplatform::DeviceContext &deviceContext, float timeStepSeconds);
		virtual void Hook() {}

		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);
		// The debug panel: rain depth, rain map and the view's offsets.
		void RenderOverlay(crossplatform::DeviceContext &deviceContext, int x, int y, int width, int height);

		// ---- Set every frame by the weather renderer ----
		void SetMaxParticles(int n) { maxParticles = n; }
		void SetPrecipitationRadiusMetres(float r) { precipitationRadiusMetres = r; }
		void SetRainDropSizeMm(float s) { rainDropSizeMm = s; }
		void SetSnowFlakeSizeMm(float s) { snowFlakeSizeMm = s; }
		void SetRainFallSpeedMS(float s) { base::StoreClamped(rainFallSpeed, s, 6.0f, 100.0f); }
		void SetSnowFallSpeedMS(float s) { base::StoreClamped(snowFallSpeed, s, 0.0f, 6.0f); }
		void SetIntensity(float i) { base::StoreClamped(intensity, i, 0.0f, 1.0f); }
		void SetRainToSnow(float r) { base::StoreClamped(rainToSnow, r, 0.0f, 1.0f); }
		void SetWindEffect(float w) { base::StoreClamped(windEffect, w, 0.0f, 1.0f); }
		void SetWaver(float w) { base::StoreClamped(waver, w, 0.0f, 10.0f); }
		void SetWind(float speed, float directionDegrees);
		// The cloud renderer's rain map and cloud shadow, with their matrix.
		void SetRainMap(const CloudShadowStruct &shadow);
		void SetSkyInterface(sky::SkyInterface *s) { skyInterface = s; }
		void SetNoiseTexture(crossplatform::Texture *t) { noiseTexture = t; }
		void SetSceneTexture(crossplatform::Texture *t) { sceneTexture = t; }
		int GetOptions() const { return options; }
		bool UsesGameTime() const { return (options & kPrecipitationGameTime) != 0; }

		// ---- Set by the host through properties ----
		void SetRainDepthTexture(crossplatform::Texture *t) { rainDepthTexture = t; }
		void SetRainDepthTransform(const float *m16);
		void SetRainDepthProjection(const float *m16);
		void SetRainDepthTextureScale(float s) { rainDepthTextureScale = s; }
		void SetCubemapTransform(const float *m16);
		void SetOptions(int o) { options = o; }
		// The rain fades in from this distance to twice it, so a distance that
		// is not a positive normal float (nor twice it finite) would make the
		// fade 0 over 0: it is refused, with a report, and the one held kept.
		void SetNearestRainMetres(float m);
		float GetNearestRainMetres() const { return nearestRainMetres; }

		// ---- Read back, for owners and tests ----
		float GetRainFallSpeedMS() const { return rainFallSpeed; }
		float GetSnowFallSpeedMS() const { return snowFallSpeed; }
		float GetIntensity() const { return intensity; }
		float GetRainToSnow() const { return rainToSnow; }
		float GetWindEffect() const { return windEffect; }
		float GetWaver() const { return waver; }
		float GetWindDirection() const { return windDirection; }
		float GetWindSpeed() const { return windSpeed; }
		float GetTimeStep() const { return timeStep; }
		int GetMaxParticles() const { return maxParticles; }
		int GetParticleCountInUse() const { return particleCountInUse; }
		crossplatform::Effect *GetEffect() const { return effect; }
		crossplatform::Layout *GetParticleLayout() const { return particleLayout; }
		const ViewStore *GetViewStore(int viewId) const;
		size_t GetViewStoreCount() const { return viewStores.size(); }
		// Deletes the view's store.
		void ReleaseView(int viewId) override { viewStores.erase(viewId); }
		const RainConstants &GetRainConstants() const { return rainConstants; }
		const RainPerViewConstants &GetRainPerViewConstants() const { return rainPerViewConstants; }

	private:
		void LoadEffect();
		void RenderParticles(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *cubemapTexture,
							 crossplatform::Texture *depthTexture, int mode, bool writeAlpha);
		// Steps 10 and 22 of a render: bind or unbind the optional inputs.
		void BindTextures(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, crossplatform::Texture *cubemapTexture,
						  bool bind);
		float CurrentFallSpeed() const { return FallSpeed(rainFallSpeed, snowFallSpeed, rainToSnow); }

		float rainFallSpeed = 6.0f;
		float snowFallSpeed = 1.0f;
		float windEffect = 0.2f;
		float phaseDivisor = 1.0f;
		float waver = 0.0f;
		float intensity = 0.0f;
		int maxParticles = 0;
		float rainToSnow = 0.0f;
		float precipitationRadiusMetres = 30.0f;
		float rainDropSizeMm = 10.0f;
		float snowFlakeSizeMm = 10.0f;
		float nearestRainMetres = 0.3f;
		int options = kPrecipitationOffsetFromCamera;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		sky::SkyInterface *skyInterface = nullptr;
		crossplatform::Texture *sceneTexture = nullptr;
		crossplatform::Texture *noiseTexture = nullptr;
		crossplatform::Effect *effect = nullptr; // owned
		crossplatform::Texture *rainMapTexture = nullptr;
		crossplatform::Texture *cloudShadowTexture = nullptr;
		float windDirection = 0.0f;
		float windSpeed = 0.0f;
		crossplatform::vec4 fallVelocity;
		float timeStep = 0.0167f;
		int particleCountInUse = 0;
		crossplatform::mat4 rainMapMatrix;
		crossplatform::Texture *rainDepthTexture = nullptr;
		math::Matrix4x4 rainDepthTransform = math::Matrix4x4::IdentityMatrix();
		math::Matrix4x4 rainDepthProjection = math::Matrix4x4::IdentityMatrix();
		float rainDepthTextureScale = 1.0f;
		crossplatform::Layout *particleLayout = nullptr; // owned
		crossplatform::ConstantBuffer<RainConstants> rainConstants;
		crossplatform::ConstantBuffer<RainPerViewConstants> rainPerViewConstants;
		math::Matrix4x4 cubemapTransform = math::Matrix4x4::IdentityMatrix();
		bool shadersNeedReload = true;
		std::map<int, std::unique_ptr<ViewStore>> viewStores;
		int64_t lastFrameNumber = 0;
	};
}
