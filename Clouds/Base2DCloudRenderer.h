#pragma once
// Draws the flat high cloud layer of the Environment's 2D cloud keyframer:
// once a frame three small textures of the layer (detail density, lit detail
// and the coverage map of its grid), and per view the layer itself, into
// framebuffer 3 of the view's two-resolution framebuffer, on the part of
// each cube face the view sees. Texels there hold (radiance, transmittance);
// the volumetric raytrace reads them. It keeps the volumetric renderer's
// members and query machinery but none of its per-frame volume work.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/Cloud2DConstants.h"
#include "Clouds/Cloud2DDirectLight.h"

#include <cstring>
#include <optional>

namespace vanto::clouds
{
	class Base2DCloudRenderer : public BaseCloudRenderer
	{
	public:
		// Edge of the layer passes' thread groups.
		static constexpr int kGroupEdge = 8;
		static constexpr float kLightResponseScale = 0.05f;
		static constexpr float kExtinctionFactor = 1.2f;
		static constexpr float kPlanetRadiusMetres = 6378000.0f;

		Base2DCloudRenderer(CloudKeyframer *keyframer, base::MemoryInterface *memoryInterface);
		~Base2DCloudRenderer() override;

		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);

		void ReloadShaders() override;
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) override;
		void InvalidateDeviceObjects() override;
		// The detail textures once a frame; the real time is not used.
		using BaseCloudRenderer::PreRenderUpdate;
		void PreRenderUpdate(crossplatform::DeviceContext &deviceContext, double realTime) override;
		// The layer into framebuffer 3; false, with the framebuffer cleared
		// once, when the layer has no keyframe. The air in front of it comes
		// from the scattering volume when one is given and complete, else from
		// the fades. layers and writeAlpha are not used.
		bool Render(crossplatform::DeviceContext &deviceContext, float exposure, int flags, int layers, crossplatform::Texture *depthTexture,
					sky::ScatteringVolume *scatteringVolume, bool writeAlpha, const vec4 *viewportRegion, AmortizationStruct *amortization,
					TwoResFramebuffer *framebuffer, sky::LocalFadeTextures *fadeTextures) override;
		void RenderCrossSections(crossplatform::DeviceContext &deviceContext, int x0, int y0, int width, int height) override;
		void RenderNoiseTextures(crossplatform::DeviceContext &, int, int, int, int) override {}
		void RecompileShaders() override;
		void RenderNoise(crossplatform::DeviceContext &) override {}
		void EnsureCorrectTextureSizes(crossplatform::DeviceContext &deviceContext) override;
		void EnsureTexturesAreUpToDate(crossplatform::DeviceContext &deviceContext) override;
		// The layer has no keyframe volumes to make.
		KeyframeVolumeGenerator *CreateGpuCloudGenerator(base::MemoryInterface *) override { return nullptr; }

		// The detail density, lit detail and coverage passes.
		void RenderDetailTexture(crossplatform::DeviceContext &deviceContext);
		void SetCloud2DConstants(const crossplatform::ViewStruct &view, float exposure, const vec4 *viewportRegion, const vec4 &integrationFactors);
		void SetCloud2DMatrices(const crossplatform::ViewStruct &view);
		void SetDetail2DConstants();
		// The sky's light at the layer; throws before the sky's first update.
		void SetCloud2DSkyConstants(Cloud2DConstants &c, float cloudBaseKm);
		// The direct light against the light's elevation at the layer, once a
		// frame; none before the sky's first update, the last without a sky.
		void UpdateDirectLight(crossplatform::DeviceContext &deviceContext);

		crossplatform::Texture *GetCoverageTexture() const { return coverageTexture; }
		crossplatform::Texture *GetImageTexture() const { return imageTexture; }
		crossplatform::Texture *GetNoiseTexture() const { return noiseTexture; }
		crossplatform::Texture *GetDetailTexture() const { return detailTexture; }
		crossplatform::Effect *GetEffect2D() const { return effect2D; }
		const Cloud2DConstants &GetCloud2DConstants() const { return cloud2DConstants; }
		const Detail2DConstants &GetDetail2DConstants() const { return detail2DConstants; }
		bool IsDetailRenderedEmpty() const { return detailRenderedEmpty; }
		const Cloud2DDirectLightTable &GetDirectLightTable() const { return directLight; }
		crossplatform::Texture *GetDirectLightTexture() const { return directLightTexture; }

	private:
		void DeleteTextures();

		crossplatform::Effect *effect2D = nullptr;
		crossplatform::EffectTechnique *cubemapTechnique = nullptr;
		crossplatform::EffectTechnique *quadTechnique = nullptr;
		crossplatform::EffectTechnique *fillTechnique = nullptr;
		crossplatform::EffectTechnique *detailDensityTechnique = nullptr;
		crossplatform::EffectTechnique *detailLightingTechnique = nullptr;
		crossplatform::EffectTechnique *coverageTechnique = nullptr;
		crossplatform::EffectTechnique *coverageRankTechnique = nullptr;
		crossplatform::ConstantBuffer<Cloud2DConstants> cloud2DConstants;
		crossplatform::ConstantBuffer<Detail2DConstants> detail2DConstants;
		crossplatform::Texture *coverageTexture = nullptr;
		crossplatform::Texture *rankTexture = nullptr; // the coverage field's rank, which the coverage is made from
		crossplatform::Texture *imageTexture = nullptr;
		crossplatform::Texture *noiseTexture = nullptr;
		crossplatform::Texture *detailTexture = nullptr;
		crossplatform::Texture *directLightTexture = nullptr;
		Cloud2DDirectLightTable directLight;
		// The sky and inputs the table was made from; none while it holds no sky's table.
		const sky::SkyInterface *directLightSky = nullptr;
		Cloud2DDirectLightInputs directLightInputs;
		std::vector<crossplatform::vec4> uploadedDirectLight; // what the direct-light texture holds
		bool directLightUploadChecked = false; // whether the table was held against it since it last changed
		crossplatform::ShaderResource directLightTextureResource, imageTextureResource, noiseTextureResource, coverageTextureResource, lossTextureResource,
			inscatterTextureResource, skylightTextureResource, depthTextureMSResource, depthTextureResource, lightTableTextureResource, outputTextureResource,
			volumeLossTextureResource, volumeInscatterTextureResource;
		bool detailRenderedEmpty = false;
		// What the detail, lighting, rank and coverage textures were last
		// drawn from: each is drawn again only when what its pass reads
		// changes or a texture is made anew. Their passes read none of the
		// per-view constants, which change whenever the view turns.
		struct DetailInputs
		{
			Detail2DConstants detail;
			bool coverageDrawn = false;

			// The detail density reads all but the light and the cloudiness.
			bool SameDetail(const DetailInputs &o) const
			{
				Detail2DConstants a = detail, b = o.detail;
				a.directionToLight = b.directionToLight = vec3();
				a.cloudiness = b.cloudiness = 0.0f;
				return std::memcmp(&a, &b, sizeof(a)) == 0;
			}
			bool SameLighting(const DetailInputs &o) const
			{
				return std::memcmp(&detail.directionToLight, &o.detail.directionToLight, sizeof(vec3)) == 0;
			}
			// The field's rank: its octaves and persistence (and the noise).
			bool SameRank(const DetailInputs &o) const
			{
				return detail.edgeNoiseOctaves == o.detail.edgeNoiseOctaves &&
					   std::memcmp(&detail.edgeNoisePersistence, &o.detail.edgeNoisePersistence, sizeof(float)) == 0;
			}
			bool SameCoverage(const DetailInputs &o) const
			{
				return std::memcmp(&detail.cloudiness, &o.detail.cloudiness, sizeof(float)) == 0 &&
					   std::memcmp(&detail.edgeSharpness, &o.detail.edgeSharpness, sizeof(float)) == 0;
			}
		};
		std::optional<DetailInputs> drawnDetail;
	};
}
