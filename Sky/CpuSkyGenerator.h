#pragma once
// The sky table generator that works in memory: per ring slot a loss, an
// inscatter and a skylight table (Texture3D4, X distance, Y elevation,
// Z altitude) integrated through the atmosphere model cell by cell, so the
// sky keyframer can answer table queries without a device. Also writes light
// tables (sunlight by altitude) as bytes, halves or floats.
#include "Base/MemoryInterface.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/Texture3D4.h"

#include <cstdint>

namespace vanto::sky
{
	class CpuSkyGenerator : public GpuSkyGenerator
	{
	public:
		explicit CpuSkyGenerator(base::MemoryInterface *memoryInterface);
		~CpuSkyGenerator() override;
		CpuSkyGenerator(const CpuSkyGenerator &) = delete;
		CpuSkyGenerator &operator=(const CpuSkyGenerator &) = delete;

		void RestoreDeviceObjects(crossplatform::RenderPlatform *) override {}
		void InvalidateDeviceObjects() override {}
		void RecompileShaders() override {}
		bool CanPerformGpuGeneration() const override { return true; }
		// Sizes the slot's tables to the parameters first (a new size restarts the slot).
		void MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
						   AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
						   const AtmosphereTables &tables, const InfraredParameters &infrared) override;
		// The cloud layer (fraction, base km, thickness km) the skylight is dimmed by.
		void SetOvercast(const crossplatform::vec3 &o) { overcast = o; }
		// Whether the slot's tables hold every cell for the keyframe they were made for.
		bool IsSlotComplete(int slot) const;

		// Per-keyframe tables are made by the ring slots; nothing to do here.
		void MakeKeyframeTables(const float4 &, AtmosphereInterface *, const SkyGeneratorParameters &) {}

		void SetLightTableSize(int n) { lightTableSize = n > 0 ? n : 0; }
		int GetLightTableSize() const { return lightTableSize; }
		// Writes count entries (0: all) from entry start of the light table: the
		// sunlight at altitudes[start + k] times brightness, red and blue swapped
		// for channelOrder 1. bytesPerTexel 4 writes bytes, 6 or 8 halves, 12 or
		// 16 floats; any other size throws RuntimeError("BadParameter") before writing.
		bool FillLightTable(AtmosphereInterface *atmosphere, const float *altitudesKm, void *out, int channelOrder,
							float brightness, const crossplatform::vec3 &sunIrradiance,
							const crossplatform::vec3 &directionToSun, const HazeStruct &haze, uint32_t start,
							int32_t count, uint32_t bytesPerTexel);

		const Texture3D4 &GetLossTable(int slot) const { return loss[Slot(slot)]; }
		const Texture3D4 &GetInscatterTable(int slot) const { return insc[Slot(slot)]; }
		const Texture3D4 &GetSkylightTable(int slot) const { return skyl[Slot(slot)]; }

	protected:
		void FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
					   const SkyGeneratorParameters &parameters) override;

	private:
		static int Slot(int slot) { return IsSlot(slot) ? slot : 0; }

		base::MemoryInterface *memoryInterface;
		int32_t lightTableSize = 0;
		Texture3D4 loss[NumSlots];
		Texture3D4 insc[NumSlots];
		Texture3D4 skyl[NumSlots];
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
	};
}
