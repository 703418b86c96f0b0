#pragma once
// The sky table generator's device-independent part: per ring slot, how many
// cells of the loss, inscatter and skylight tables are done and which
// keyframe they were made for. A slot restarts when its keyframe changes and
// is then filled up to each call's fill limit, so the third slot can be
// spread over many frames. Device generators fill cells on the GPU; the CPU
// generator fills its own float4 tables.
#include "Sky/AtmosphereInterface.h"
#include "Sky/Float4.h"
#include "Sky/SkyGeneratorParameters.h"

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Texture;
	struct DeviceContext;
}

namespace vanto::sky
{
	class GpuSkyGenerator
	{
	public:
		static constexpr int NumSlots = 3;

		GpuSkyGenerator();
		virtual ~GpuSkyGenerator();
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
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

		int GetProgress(int slot) const { return IsSlot(slot) ? fillProgress[slot] : 0; }
		int GetSlotChecksum(int slot) const { return IsSlot(slot) ? keyframeChecksums[slot] : 0; }
		crossplatform::Texture *GetTargetLoss(int slot) const { return IsSlot(slot) ? targetLoss[slot] : nullptr; }
		crossplatform::RenderPlatform *GetRenderPlatform() const { return renderPlatform; }

	protected:
		static bool IsSlot(int slot) { return slot >= 0 && slot < NumSlots; }
		// Fills cells [first, end) of the slot's tables; the device generators dispatch here.
		virtual void FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
							   const SkyGeneratorParameters &parameters);

		int fillProgress[NumSlots] = {0, 0, 0};
		int keyframeChecksums[NumSlots] = {0, 0, 0};
		crossplatform::Texture *targetLoss[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetInsc[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetSkyl[NumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *targetLightTable = nullptr;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
	};
}
