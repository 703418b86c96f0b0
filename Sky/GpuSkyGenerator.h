#pragma once
// The sky table generator: per ring slot, how many cells of the loss,
// inscatter and skylight tables are done and which keyframe they were made
// for. A slot restarts when its keyframe changes and is then filled up to
// each call's fill limit, so the third slot can be spread over many frames.
//
// With a render platform the tables are the sky renderer's 3D textures
// (altitude x elevation x distance) and the effect "vanto_gpu_sky" fills
// them, one (altitude, elevation) column per thread, from the atmosphere
// model's density and light-path tables, which the generator uploads into
// textures of its own, and from a table of the light scattered more than
// once (the skylight's source), which a fifth pass makes on the device
// whenever the haze or the atmosphere it depends on changes; each call
// dispatches only the columns between the slot's progress and the fill limit. Without one (the CPU generator) the
// cells are filled in memory through FillCells.
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/Float4.h"
#include "Sky/GpuSkyConstants.h"
#include "Sky/SkyGeneratorParameters.h"

#include <vector>

namespace vanto::sky
{
	// The dispatches of one call: for the loss, inscatter and skylight stages
	// the first column and the column count, for the light table (stage 3) the
	// first texel and the texel count; thread groups of GpuSkyGenerator::GroupSize.
	struct GpuSkyWorkRanges
	{
		int first[4] = {0, 0, 0, 0};
		int count[4] = {0, 0, 0, 0};
		int groups[4] = {0, 0, 0, 0};
		bool Empty() const { return !groups[0] && !groups[1] && !groups[2] && !groups[3]; }
	};

	class GpuSkyGenerator
	{
	public:
		static constexpr int NumSlots = 3;
		// Threads of a group along x; every dispatch is (groups, 1, 1).
		static constexpr int GroupSize = 8;

		GpuSkyGenerator();
		virtual ~GpuSkyGenerator();
		GpuSkyGenerator(const GpuSkyGenerator &) = delete;
		GpuSkyGenerator &operator=(const GpuSkyGenerator &) = delete;

		// Creates the owned textures and the constant buffer and loads the effect.
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		// Releases every device object; the progress stays.
		virtual void InvalidateDeviceObjects();
		// Reloads the effect; when it loads, every slot starts again.
		virtual void RecompileShaders();
		// Three tables per kind, one per ring slot, and the light table; a null array clears its slots.
		virtual void SetTargetTables(crossplatform::Texture *const *loss, crossplatform::Texture *const *insc,
									 crossplatform::Texture *const *skyl, crossplatform::Texture *lightTable);
		virtual bool CanPerformGpuGeneration() const;
		// Restarts the slot when the parameters' keyframe checksum is new, then
		// fills its tables up to the parameters' fill limit. A slot outside 0..2 is reported.
		virtual void MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
								   AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
								   const AtmosphereTables &tables, const InfraredParameters &infrared);
		// Every slot is made again from its first cell.
		void ResetProgress();

		// The dispatch step on its own: dispatches the work between progress
		// and the parameters' fill limit into the given tables (a null
		// skylight table skips that stage; a ring index outside 0..2 skips the
		// light table). False when nothing was dispatched: no work, no device,
		// no effect or no atmosphere tables.
		bool DispatchTables(crossplatform::DeviceContext &deviceContext, AtmosphereInterface *atmosphere,
							const SkyGeneratorParameters &parameters, const AtmosphereTables &tables,
							const InfraredParameters &infrared, int progress, crossplatform::Texture *loss,
							crossplatform::Texture *insc, crossplatform::Texture *skyl, int ringIndex);
		// Columns of each stage between a slot's progress and a fill limit, in
		// table cells; columns are numAltitudes x numElevations, distances per column.
		static GpuSkyWorkRanges GetWorkRanges(int numAltitudes, int numElevations, int numDistances, int lightTableWidth,
											  int progress, int fillLimit);
		// Texels of the light table along altitude for the tables' altitude count.
		static int LightTableWidth(int numAltitudes);

		GpuSkyGenerator &SetEnabled(bool e)
		{
			enabled = e;
			return *this;
		}
		bool IsEnabled() const { return enabled && CanPerformGpuGeneration(); }

		int GetProgress(int slot) const { return IsSlot(slot) ? fillProgress[slot] : 0; }
		int GetSlotChecksum(int slot) const { return IsSlot(slot) ? keyframeChecksums[slot] : 0; }
		// Whether the light table's slice of the slot holds light worked out for
		// the slot's keyframe; until then it holds zeros (or an older keyframe's light).
		bool IsLightTableMade(int slot) const { return IsSlot(slot) && lightTableMade[slot]; }
		crossplatform::Texture *GetTargetLoss(int slot) const { return IsSlot(slot) ? targetLoss[slot] : nullptr; }
		crossplatform::RenderPlatform *GetRenderPlatform() const { return renderPlatform; }
		crossplatform::Texture *GetDensityTexture() const { return densityTexture; }
		crossplatform::Texture *GetOpticalDepthTexture() const { return opticalDepthTexture; }
		crossplatform::Texture *GetBlackbodyTexture() const { return blackbodyTexture; }
		// Light scattered more than once, by light elevation's sine (x) and altitude (y).
		crossplatform::Texture *GetMultipleScatteringTexture() const { return multipleScatteringTexture; }
		crossplatform::Effect *GetEffect() const { return effect; }
		const crossplatform::ConstantBuffer<GpuSkyConstants> &GetConstants() const { return gpuSkyConstants; }
		// Counts the passes that wrote the light table and its clears: what
		// is made from it is the same while this stays the same.
		int GetLightTableWrites() const { return lightTableWrites; }

	protected:
		static bool IsSlot(int slot) { return slot >= 0 && slot < NumSlots; }
		// Fills cells [first, end) of the slot's tables in memory; the CPU generator's.
		virtual void FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
							   const SkyGeneratorParameters &parameters);

		int fillProgress[NumSlots] = {0, 0, 0};
		int keyframeChecksums[NumSlots] = {0, 0, 0};
		bool lightTableMade[NumSlots] = {false, false, false};
		crossplatform::Texture *targetLoss[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetInsc[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetSkyl[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetLightTable = nullptr;
		int lightTableWrites = 0;
		crossplatform::RenderPlatform *renderPlatform = nullptr;

	private:
		void MakeDeviceTables(crossplatform::DeviceContext &deviceContext, int slot, AtmosphereInterface *atmosphere,
							  const SkyGeneratorParameters &parameters, const AtmosphereTables &tables,
							  const InfraredParameters &infrared);
		// Sizes the slot's three tables; true when any was created or resized.
		bool EnsureSlotTables(int slot, const SkyGeneratorParameters &parameters);
		void EnsureAtmosphereTextures(int tableSize);
		// Sizes the light table; a new one is cleared, as no slot's slice is made yet.
		void EnsureLightTable(crossplatform::DeviceContext &deviceContext, int numAltitudes);
		void RestartSlot(int slot);
		void UploadAtmosphereTables(crossplatform::DeviceContext &deviceContext, const AtmosphereTables &tables);
		void FillConstants(AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
						   const AtmosphereTables &tables, const InfraredParameters &infrared);
		// Remakes the multiple-scattering table when what it depends on (the
		// constants' haze and atmosphere, the uploaded tables) has changed.
		void EnsureMultipleScattering(crossplatform::DeviceContext &deviceContext);
		// One compute pass over groups groups, reading the atmosphere textures.
		void RunPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique,
					 crossplatform::Texture *target, int groups);
		void BindIfDeclared(crossplatform::DeviceContext &deviceContext, const char *name, crossplatform::Texture *t);
		bool HasTechniques() const;
		void DeleteOwnedTextures();

		bool enabled = true;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *lossTechnique = nullptr;
		crossplatform::EffectTechnique *inscatterTechnique = nullptr;
		crossplatform::EffectTechnique *skylightTechnique = nullptr;
		crossplatform::EffectTechnique *lightTableTechnique = nullptr;
		crossplatform::EffectTechnique *multipleScatteringTechnique = nullptr;
		crossplatform::ConstantBuffer<GpuSkyConstants> gpuSkyConstants;
		crossplatform::Texture *densityTexture = nullptr;
		crossplatform::Texture *opticalDepthTexture = nullptr;
		crossplatform::Texture *blackbodyTexture = nullptr;
		crossplatform::Texture *inscatterColourTexture = nullptr;
		crossplatform::Texture *multipleScatteringTexture = nullptr;
		// The multiple-scattering table's first pass, which the second reads.
		crossplatform::Texture *firstPassScatteringTexture = nullptr;
		int uploadedTablesVersion = 0;
		// What the multiple-scattering texture was made from; empty: nothing yet.
		std::vector<float> multipleScatteringInputs;
		bool reportedMissingEffect = false;
		bool reportedMissingTables = false;
	};
}
