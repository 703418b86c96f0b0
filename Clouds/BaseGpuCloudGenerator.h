#pragma once
// Builds the keyframe cloud volumes of one cloud layer on the GPU, and steps
// the layer's cloud dynamics.
//
// The cloud renderer owns one generator: it hands it the ring of three
// keyframe volumes (SetTargetTextures) and the Perlin-Worley noise volume
// (SetNoiseTexture), and every frame calls Update for each ring slot with
// the slot's generation record from the cloud keyframer. The record's
// completion (0 to 1 over the slot's subdivision) says how much must be done:
// the density volume is written in the first quarter, the second and third
// quarters do no GPU work, and the slot's volume is written in proportion
// during the last quarter, a few slabs of cells a frame.
//
// The density of a cell is the clouds model's (HumidityCloudNode): the
// layer's animated value noise (the record's noise table, uploaded as the
// volume noise), plus twice the humidity (cloudiness times the height
// profile of the record, times what the masks and placement textures leave),
// minus 1, over the diffusivity, limited to [0, 1]; the bottom and top layers
// are empty, and so is the outer ring when the layer does not wrap. Worley
// erosion (the record's Worley noise and scale) then carves the Perlin-Worley
// volume's second channel out of it, and cloud volumes add their shapes.
// CPU twin of the programs: Clouds/GpuCloudDensity.cpp.
//
// A keyframe volume (RGBA, 8 bits a channel, X by Y by Z) holds per cell:
// x the density, y the optical depth toward the light direction through the
// layer, z the optical depth straight up (the sky light's), w 1; the depths
// in the code of Clouds/CloudOpticalDepth.h, which reaches past the depth
// where eight bits of transmittance would read zero.
//
// Work ranges: a range of cells is taken in x-major order (x slowest), so
// that it is a slab of whole x columns; dispatches cover it in 8 x 8 x 8
// groups from a whole group along x (threadOffset), and zRange gives the
// same slab as fractions of the width.
#include "Clouds/CloudGeneratorParameters.h"
#include "Clouds/CloudVolume.h"
#include "Clouds/GenerationProgress.h"
#include "Clouds/GpuCloudConstants.h"
#include "Clouds/KeyframeVolumeGenerator.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

#include <map>

namespace vanto::clouds
{
	// What the cloud renderer passes to a dynamics step: only the two floats are read.
	struct CloudDynamicsSettings
	{
		crossplatform::vec3 reserved0;
		float vorticityConfinement = 0.0f;
		crossplatform::vec3 reserved1;
		float viscosity = 0.0f;
	};

	// CPU copies of a slot's phases, each optional: the transform phase's
	// texels (four bytes a cell) and the two lighting phases' (unused).
	struct GenerationDestinations
	{
		unsigned char *transform = nullptr;
		float *secondary = nullptr;
		float *lighting = nullptr;
	};

	// The dispatch of a range of cells: groups of 8 x 8 x 8 over whole x columns.
	struct GpuCloudWorkRange
	{
		int firstGroup = 0;				  // along x
		int endGroup = 0;				  // along x, one past the last
		crossplatform::int3 groups;		  // the dispatch; x is 0 when there is nothing to do
		crossplatform::int3 threadOffset; // (firstGroup times 8, 0, 0)
		crossplatform::vec4 zRange;		  // (first column / X, column count / X, 0, 0) of the groups dispatched
		bool Empty() const { return groups.x <= 0; }
	};

	// The cloud renderer drives it through KeyframeVolumeGenerator.
	class BaseGpuCloudGenerator : public KeyframeVolumeGenerator
	{
	public:
		static constexpr int kGroupEdge = 8;
		static constexpr int kCellsPerGroup = kGroupEdge * kGroupEdge * kGroupEdge;
		static constexpr int kNumSlots = 3;
		static constexpr int kNumDynamicsTextures = 9;
		static constexpr int kDiffusionIterations = 12;
		static constexpr int kPressureIterations = 4;

		// A texture laid over the layer: its red channel says where cloud may
		// be; offset is its corner and scale its size, in metres.
		struct CloudPlacementTexture
		{
			crossplatform::Texture *texture = nullptr; // borrowed
			crossplatform::vec2 offset;
			crossplatform::vec2 scale;
		};

		// The dynamics volumes, in the order of dynamicsTextures.
		enum DynamicsTexture
		{
			VelocityDensity,
			VelocityDensityNext,
			Divergence,
			Pressure,
			PressureNext,
			Properties,
			PropertiesNext,
			Vorticity,
			VorticityField
		};

		BaseGpuCloudGenerator();
		BaseGpuCloudGenerator(const BaseGpuCloudGenerator &) = delete;
		BaseGpuCloudGenerator &operator=(const BaseGpuCloudGenerator &) = delete;
		~BaseGpuCloudGenerator() override;

		virtual void SetOption(int value);
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) override;
		void InvalidateDeviceObjects() override;
		void RecompileShaders() override;
		// True when enabled and given a render platform.
		virtual bool IsReady() const;
		virtual int GetCellCount(const crossplatform::int3 &grid) const;
		// Uploads size cubed noise values when the checksum is new or the texture was lost.
		virtual crossplatform::Texture *Make3DNoiseTexture(crossplatform::DeviceContext &deviceContext, int size, const float *data, int checksum);
		// The density phase: cells [first, first + count) of the record's grid.
		virtual void FillDensity(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &record, int first, int count);
		// The lighting phases (0 lighting, 1 secondary): they set constants and dispatch nothing.
		virtual void ComputeLighting(crossplatform::DeviceContext &deviceContext, int which, const CloudGeneratorParameters &record,
									 float *destination, int first, int count);
		// The transform phase: writes cells [first, first + count) of ring slot's volume from the density.
		virtual void TransformToTarget(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &record,
									   unsigned char *destination, int first, int count);
		virtual crossplatform::vec4 GetAuxiliaryValue(int index) const;
		// Three borrowed ring volumes, or null to forget them.
		void SetTargetTextures(crossplatform::Texture *const *targets) override;

		bool GetEnabled() const override { return enabled; }
		void SetNoiseTexture(crossplatform::Texture *texture) override { noiseTexture = texture; }
		// Adds, replaces (when anything differs) or, with a null texture, erases a placement texture.
		void SetCloudPlacementTexture(int id, crossplatform::Texture *texture, crossplatform::vec2 offset, crossplatform::vec2 scale);
		// Every slot starts again at its next Update.
		void ResetSlots() override;
		// Advances ring slot 0 to 2 by the work its record's completion has made due.
		void Update(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &record,
					const GenerationDestinations *destinations);
		void Update(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &record) override
		{
			Update(deviceContext, slot, record, nullptr);
		}

		// One step of the cloud dynamics over dt days (see BaseGpuCloudDynamics.cpp);
		// the result is written into target (the combined cloud volume).
		void StepDynamics(crossplatform::DeviceContext &deviceContext, const CloudGeneratorParameters &record, crossplatform::Texture *target,
						  float dtDays, bool reset, const CloudDynamicsSettings &settings, std::map<int, CloudAffector> affectors);
		void StepDynamics(crossplatform::DeviceContext &deviceContext, const CloudGeneratorParameters &record, crossplatform::Texture *target,
						  float dtDays, bool reset, float vorticityConfinement, float viscosity,
						  const std::map<int, CloudAffector> &affectors) override
		{
			CloudDynamicsSettings settings;
			settings.vorticityConfinement = vorticityConfinement;
			settings.viscosity = viscosity;
			StepDynamics(deviceContext, record, target, dtDays, reset, settings, affectors);
		}
		// Draws the dynamics volumes in three rows of tiles with captions.
		void RenderDynamicsCrossSection(crossplatform::DeviceContext &deviceContext, int x, int y, int width, int height);

		// The dispatch for cells [first, first + count) of a grid.
		static GpuCloudWorkRange GetWorkRange(const crossplatform::int3 &grid, int first, int count);
		// 1 / the sum of 0.5 persistence^k over the octaves; 1 when that is not positive.
		static float OctaveNormalisation(int octaves, float persistence);
		// The saturation mixing ratio at altitude h km for a sea-level temperature in kelvin.
		static float SaturationMixingRatio(float seaLevelTemperatureK, float altitudeKm);

		std::optional<uint64_t> GetSlotWrites(int slot) const override
		{
			return IsSlot(slot) ? std::optional<uint64_t>(slotWrites[slot]) : std::nullopt;
		}
		const GenerationProgress &GetProgress(int slot) const { return progress[IsSlot(slot) ? slot : 0]; }
		crossplatform::Effect *GetEffect() const { return effect; }
		crossplatform::Texture *GetDensityTexture() const { return densityTexture; }
		crossplatform::Texture *GetVolumeNoiseTexture() const { return volumeNoiseTexture; }
		crossplatform::Texture *GetNoiseTexture() const { return noiseTexture; }
		crossplatform::Texture *GetTargetTexture(int slot) const { return IsSlot(slot) ? targetTextures[slot] : nullptr; }
		crossplatform::Texture *GetDynamicsTexture(DynamicsTexture which) const { return dynamicsTextures[which]; }
		crossplatform::BaseFramebuffer *GetMaskFramebuffer() const { return maskFramebuffer; }
		const crossplatform::ConstantBuffer<GpuCloudConstants> &GetConstants() const { return gpuCloudConstants; }
		const std::map<int, CloudPlacementTexture> &GetPlacementTextures() const { return placementTextures; }
		int GetOption() const { return option; }

	protected:
		static bool IsSlot(int slot) { return slot >= 0 && slot < kNumSlots; }
		// The effect and the named techniques; reported once when missing.
		bool HasTechniques(std::initializer_list<crossplatform::EffectTechnique *> techniques, const char *what);
		void DispatchRange(crossplatform::DeviceContext &deviceContext, const GpuCloudWorkRange &range);
		// Sizes the ring volumes; a change of any side (Z alone too) restarts every slot.
		void EnsureTargetTextures(const crossplatform::int3 &grid);
		void DeleteDeviceTextures();
		// Dynamics helpers (BaseGpuCloudDynamics.cpp).
		void SizeDynamicsTextures(const crossplatform::int3 &grid);
		void DynamicsPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, const char *pass,
						  const crossplatform::int3 &grid);
		void SwapDynamics(DynamicsTexture a, DynamicsTexture b);

		bool enabled = true;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::BaseFramebuffer *maskFramebuffer = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *densityTechnique = nullptr;
		crossplatform::EffectTechnique *maskTechnique = nullptr;
		crossplatform::EffectTechnique *placementTechnique = nullptr;
		crossplatform::EffectTechnique *lightingTechnique = nullptr;
		crossplatform::EffectTechnique *secondaryTechnique = nullptr;
		crossplatform::EffectTechnique *transformTechnique = nullptr;
		crossplatform::Texture *volumeNoiseTexture = nullptr;
		crossplatform::Texture *noiseTexture = nullptr;
		crossplatform::Texture *dynamicsTextures[kNumDynamicsTextures] = {};
		crossplatform::Texture *densityTexture = nullptr;
		crossplatform::Texture *targetTextures[kNumSlots] = {nullptr, nullptr, nullptr};
		uint64_t slotWrites[kNumSlots] = {0, 0, 0};
		crossplatform::ConstantBuffer<GpuCloudConstants> gpuCloudConstants;
		crossplatform::StructuredBuffer<CloudAffector> cloudAffectors;
		crossplatform::StructuredBuffer<GpuCloudVolume> cloudVolumes;
		crossplatform::SamplerState *samplerWrapXY = nullptr;
		crossplatform::SamplerState *samplerWrapX = nullptr;
		crossplatform::SamplerState *samplerWrapY = nullptr;
		crossplatform::SamplerState *samplerClamp = nullptr;
		crossplatform::ShaderResource volumeNoiseTextureResource, maskTextureResource, worleyTexture3DResource, targetTextureResource,
			targetTexture1Resource, densityTextureResource, densSamplerStateResource;
		GenerationProgress progress[kNumSlots];
		crossplatform::int3 slotGrids[kNumSlots]; // the grid each slot's progress was made for
		int option = 0;
		int noiseSize = 0;
		int noiseChecksum = 0;
		std::map<int, CloudPlacementTexture> placementTextures;
		crossplatform::int3 targetGrid;
		bool reportedMissingEffect = false;
	};
}
