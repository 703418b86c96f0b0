#pragma once
// The atmospherics renderer: for each view a ScatteringVolume of aerial
// perspective (the loss and the radiance scattered in between the camera and
// every distance of its grid, along every direction around it) from the
// view's sky fades, with god rays: the inscatter modulated, segment by
// segment, by the cloud shadow and the planet's shadow. All passes are
// compute dispatches of the effect "atmospherics".
//
// Per frame its owner hands over the cloud shadow (SetCloudShadow), purges
// unused volumes once (PurgeUnusedScatteringVolumes) and calls Render once
// per view; readers of a view's volume (the cloud raytrace, the composite)
// take it with FindScatteringVolume or GetScatteringVolume and sample it as
// Sky/AtmosphericsMaths.h describes.
#include "Base/PolymorphicBase.h"
#include "Sky/CloudShadowStruct.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"
#include "Sky/AtmosphericsConstants.h"
#include "Sky/Float4.h"
#include "Sky/ScatteringVolume.h"
#include "Sky/ScatteringVolumeInputs.h"
#include "Sky/SkyConstants.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class SkyKeyframer;
	struct LocalFadeTextures;

	// The light-space frame of a view's god rays: M takes a camera-relative
	// world offset (metres, row vector times M) to light-space units, x and y
	// across the light over the shadow range a, z along it over the depth
	// extent L.
	struct LightSpace
	{
		crossplatform::mat4 matrix;
		crossplatform::mat4 inverse;
		float sine = 0.0f;		  // of the light's elevation, at least 0.01 from 0
		float rangeMetres = 0.0f; // a
		float depthMetres = 0.0f; // L
	};

	class AtmosphericsRenderer : public base::PolymorphicBase, public crossplatform::ViewStateHolder
	{
	public:
		// Volumes unused for more frames than this are dropped, one a frame.
		static constexpr int kMaxUnusedFrames = 7;
		static constexpr float kPlanetRadiusKm = 6378.0f;
		static constexpr crossplatform::int3 kSmallScatteringGridSize{32, 8, 8};
		static constexpr crossplatform::int3 kSmallGodraysGridSize{16, 8, 8};
		// A side of the god-ray grid a host may set: at 256 the volume takes 64 MB.
		static constexpr int kMinGodraysGridSide = 8;
		static constexpr int kMaxGodraysGridSide = 256;

		explicit AtmosphericsRenderer(base::MemoryInterface *memoryInterface);
		~AtmosphericsRenderer() override;
		AtmosphericsRenderer(const AtmosphericsRenderer &) = delete;
		AtmosphericsRenderer &operator=(const AtmosphericsRenderer &) = delete;

		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		virtual void SetCloudShadow(const clouds::CloudShadowStruct &record) { cloudShadow = record; }
		// Fills the context's view's volume. smallCubemap: a cubemap view of
		// at most 128 pixels, with the small grids and no god rays. Nothing
		// without an effect or fades.
		virtual void Render(crossplatform::DeviceContext &deviceContext, bool smallCubemap, LocalFadeTextures *fadeTextures,
							crossplatform::Texture *depthTexture, crossplatform::Texture *updateTexture, bool godraysWanted);
		virtual void RecompileShaders();

		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);
		// The view's volume, made (not valid, with god rays) when missing;
		// marks it used in the frame of the last purge. Null for a negative id.
		ScatteringVolume *GetScatteringVolume(int viewId);
		// The view's volume, or null; marks nothing.
		const ScatteringVolume *FindScatteringVolume(int viewId) const;
		int GetNumScatteringVolumes() const { return int(scatteringVolumes.size()); }
		// Deletes the view's volume.
		void ReleaseView(int viewId) override;
		// Stores the context's frame number and drops the first volume, in
		// view order, unused for more than kMaxUnusedFrames frames.
		void PurgeUnusedScatteringVolumes(crossplatform::DeviceContext &deviceContext);

		// The light-space frame for a light direction and a cloud-shadow record.
		static LightSpace MakeLightSpace(const crossplatform::vec3 &lightDirection, const clouds::CloudShadowStruct &record);
		// The amortization factor for a volume whose change vector moved by
		// the given distance (four components) since its last update.
		int AmortizationFactor(float change) const;

		void SetSkyKeyframer(SkyKeyframer *k) { skyKeyframer = k; }
		void SetIlluminationTexture(crossplatform::Texture *t) { illuminationTexture = t; }
		void SetSkyLookupColour(float r, float g, float b, float a) { skyLookupColour = float4(r, g, b, a); }
		// The cloud renderer's GetCloudOrigin (metres) and GetCloudScales (mixed
		// units); BaseCloudRenderer::LayerUnitCoordinates is how they are read.
		void SetCloudOriginAndScales(const float4 &origin, const float4 &scales)
		{
			cloudOrigin = origin;
			cloudScales = scales;
		}
		// The clouds' phase eccentricity (the cloud keyframe's lightAsymmetry),
		// which decides how much light they pass on diffusely to the air
		// below; kept within +-0.95, where the slab's scalings hold (a value
		// that is not a number is ignored).
		void SetCloudLightAsymmetry(float g)
		{
			if (g == g)
				cloudLightAsymmetry = std::clamp(g, -0.95f, 0.95f);
		}
		void SetHaze(float h) { haze = h; }
		void SetHazeBaseKm(float h) { hazeBaseKm = h; }
		void SetHazeScaleKm(float h) { hazeScaleKm = h; }
		void SetMaxDistanceKm(float d) { maxDistanceKm = d; }
		void SetEnabled(bool e) { enabled = e; }
		bool IsEnabled() const { return enabled; }
		crossplatform::Effect *GetEffect() const { return effect; }
		const AtmosphericsPerViewConstants &GetPerViewConstants() const { return atmosphericsPerViewConstants; }
		const AtmosphericsUniforms &GetUniforms() const { return atmosphericsUniforms; }

		bool enabled = true;
		bool infrared = false;
		crossplatform::int3 godraysGridSize{64, 32, 32};
		crossplatform::int3 scatteringGridSize{128, 64, 32};
		int maxAmortization = 4;

	protected:
		void FillUniforms();
		// The three constant blocks as they stand, for the next dispatch.
		void ApplyConstantBuffers(crossplatform::DeviceContext &deviceContext);
		void RenderGodrays(crossplatform::DeviceContext &deviceContext, ScatteringVolume &volume, const crossplatform::int3 &r);
		// What this frame's update of the volume would be made from.
		ScatteringVolumeInputs MakeInputs(const crossplatform::DeviceContext &deviceContext, const LocalFadeTextures &fades,
										  const crossplatform::int3 &grid, const crossplatform::int3 &godraysGrid, bool godrays) const;
		// Sizes a 3D texture; true when it was made anew.
		bool EnsureVolume(crossplatform::Texture *t, const crossplatform::int3 &size, crossplatform::PixelFormat format);

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		float maxDistanceKm = 300.0f;
		float hazeBaseKm = 0.0f, hazeScaleKm = 1.0f, haze = 0.0f;
		float cloudLightAsymmetry = 0.87f;
		float4 skyLookupColour{1.0f, 1.0f, 1.0f, 1.0f};
		SkyKeyframer *skyKeyframer = nullptr;
		float4 cloudOrigin, cloudScales;
		base::MemoryInterface *memoryInterface = nullptr;
		clouds::CloudShadowStruct cloudShadow;
		std::map<int, ScatteringVolume *> scatteringVolumes;
		crossplatform::Texture *illuminationTexture = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *godraysAccumulationTechnique = nullptr, *godraysVolumeTechnique = nullptr,
									   *scatteringVolumeTechnique = nullptr, *scatteringVolumeGodraysTechnique = nullptr;
		crossplatform::ShaderResource inscTextureResource, skylTextureResource, cloudTextureResource, targetTextureResource,
			targetVolumeResource, targetVolumeU8Resource, cubeDepthTextureResource, cubeUpdateTextureResource, godraysTextureResource;
		// Read by the passes beside the resources above: the fades' loss, the
		// cloud shadow, the god-ray volume and the loss volume.
		crossplatform::ShaderResource lossTextureResource, cloudShadowTextureResource, godraysVolumeResource, lossVolumeResource;
		crossplatform::ConstantBuffer<AtmosphericsPerViewConstants> atmosphericsPerViewConstants;
		crossplatform::ConstantBuffer<AtmosphericsUniforms> atmosphericsUniforms;
		crossplatform::ConstantBuffer<EarthShadowConstants> earthShadowConstants;
		int64_t frameNumber = 0;
	};
}
