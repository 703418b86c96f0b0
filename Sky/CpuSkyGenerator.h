#pragma once
// The sky table generator that works in memory: per ring slot a loss, an
// inscatter and a skylight table (Texture3D4, X distance, Y elevation,
// Z altitude) integrated through the atmosphere model cell by cell, so the
// sky keyframer can answer table queries without a device. Also writes light
// tables (sunlight by altitude) as bytes, halves or floats.
//
// Cells are independent, so they are made on several threads of the shared
// pool; a cell's value never depends on which thread made it or on how the
// range was split. MakeSkyTables makes the cells before it returns, with the
// atmosphere it is given. QueueSkyTables (the frame's form) only hands them
// over: they are made in the background, in the order queued, with the
// generator's own copy of the atmosphere model, which tabulates each slot's
// light by altitude; a slot's tables may be read once IsSlotComplete says so.
// A slot restarted or resized while its cells are being made drops the old
// work at the next chunk. A slot's brightness factor, which scales its light,
// may be left to the background as well: it is worked out there before the
// slot's first cells and kept for the keyframer to collect.
#include "Base/MemoryInterface.h"
#include "Sky/CachedLightAtmosphere.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/Texture3D4.h"
#include "Sky/TotalLight.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace vanto::sky
{
	class CpuSkyGenerator : public GpuSkyGenerator
	{
	public:
		explicit CpuSkyGenerator(base::MemoryInterface *memoryInterface);
		// Drops queued cells and waits for the ones being made.
		~CpuSkyGenerator() override;
		CpuSkyGenerator(const CpuSkyGenerator &) = delete;
		CpuSkyGenerator &operator=(const CpuSkyGenerator &) = delete;

		void RestoreDeviceObjects(crossplatform::RenderPlatform *) override {}
		void InvalidateDeviceObjects() override {}
		void RecompileShaders() override {}
		bool CanPerformGpuGeneration() const override { return true; }
		// Sizes the slot's tables to the parameters first (a new size restarts
		// the slot) and makes its cells up to the fill limit before returning,
		// with the given atmosphere. Waits for queued work first.
		void MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
						   AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
						   const AtmosphereTables &tables, const InfraredParameters &infrared) override;
		// A brightness factor still to be worked out for a slot: the
		// parameters' sun irradiance is then scaled by it and by the visible
		// part of the sun's disc, and their starlight by it, in the background.
		struct BrightnessRequest
		{
			// Tells requests apart; 0 is none.
			uint64_t ticket = 0;
			TotalLightInputs inputs;
			float power = 1.0f;
			float visibleFraction = 1.0f;
		};
		// The same progress and restarts, but the cells are made in the
		// background with a copy of the model's settings; returns at once.
		void QueueSkyTables(const float4 &wavelengthsNm, int slot, const AtmosphereInterface &atmosphere,
							const SkyGeneratorParameters &parameters, const BrightnessRequest *brightness = nullptr);
		// The factor the background worked out for the slot's request, once it has.
		bool GetBrightness(int slot, uint64_t ticket, float &factor) const;
		// Whether the request was handed over with the slot's tables (the
		// background works it out before the first of their cells).
		bool IsBrightnessQueued(int slot, uint64_t ticket) const
		{
			return IsSlot(slot) && ticket != 0 && queuedTicket[slot] == ticket;
		}
		// Waits until every queued cell is made.
		void FinishTables();
		// Threads that make one range of cells (the caller's included), 1 to 64; the default is the shared pool's size.
		void SetTableThreads(int threads);
		int GetTableThreads() const { return tableThreads.load(); }

		// The shelf the background model lends its multiple-scattering tables to and borrows them from; set before any work.
		void ShareMultipleScattering(std::shared_ptr<MultipleScatteringShelf> shelf) { multipleScatteringShelf = std::move(shelf); }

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

		// A slot's tables; stable while the slot is complete or after FinishTables.
		// The tables have no azimuth: a cell holds the mean over view azimuths
		// of what the integrals give for a view heading north. These are the
		// sun and moon directions (turned together about the zenith) of the
		// two-point rule for that mean: the sun 45 and 135 degrees from the view.
		static constexpr int TableAzimuths = 2;
		static void GetTableLightDirections(const crossplatform::vec3 &sun, const crossplatform::vec3 &moon,
											crossplatform::vec3 suns[TableAzimuths],
											crossplatform::vec3 moons[TableAzimuths]);

		const Texture3D4 &GetLossTable(int slot) const { return loss[Slot(slot)]; }
		const Texture3D4 &GetInscatterTable(int slot) const { return insc[Slot(slot)]; }
		const Texture3D4 &GetSkylightTable(int slot) const { return skyl[Slot(slot)]; }

	protected:
		void FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
					   const SkyGeneratorParameters &parameters) override;

	private:
		// The model settings the background copy is made with.
		struct ModelSettings
		{
			float planetRadiusKm = 0.0f, atmosphereThicknessKm = 0.0f, sunRadiusArcMinutes = 0.0f,
				  moonRadiusArcMinutes = 0.0f;
			int integrationSteps = 0;
			bool operator==(const ModelSettings &) const = default;
		};
		// Cells [first, end) of one slot for one start of it (epoch).
		struct Batch
		{
			int slot = 0;
			uint64_t epoch = 0;
			int first = 0, end = 0;
			SkyGeneratorParameters parameters;
			float4 wavelengthsNm;
			crossplatform::vec3 overcast;
			// Null: the background copy of the model, made with settings.
			AtmosphereInterface *atmosphere = nullptr;
			ModelSettings settings;
			BrightnessRequest brightness;
		};

		static int Slot(int slot) { return IsSlot(slot) ? slot : 0; }
		void Run(const Batch &batch);
		// Scales the parameters by the slot's requested brightness, worked out with the background model when new.
		void ApplyBrightness(int slot, const BrightnessRequest &request, SkyGeneratorParameters &parameters, int threads);
		void Drain();
		bool SizeTables(int slot, const SkyGeneratorParameters &parameters);

		base::MemoryInterface *memoryInterface;
		int32_t lightTableSize = 0;
		Texture3D4 loss[NumSlots];
		Texture3D4 insc[NumSlots];
		Texture3D4 skyl[NumSlots];
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
		std::atomic<int> tableThreads;

		// Frame side: the call in progress and the cell count each slot was started for.
		bool queueing = false;
		ModelSettings queuedSettings;
		BrightnessRequest queuedBrightness;
		uint64_t queuedTicket[NumSlots] = {0, 0, 0};
		int slotCells[NumSlots] = {0, 0, 0};
		int slotSize[NumSlots][3] = {};
		// Bumped by every start of a slot; work of an older epoch is dropped.
		std::atomic<uint64_t> slotEpoch[NumSlots] = {0, 0, 0};

		// Shared with the background, under mutex.
		mutable std::mutex mutex;
		std::condition_variable idle;
		// A list: a batch joins and leaves in constant time however long the queue grows.
		std::list<Batch> queue;
		bool draining = false;
		uint64_t doneEpoch[NumSlots] = {0, 0, 0};
		int doneCells[NumSlots] = {0, 0, 0};
		struct Brightness
		{
			uint64_t ticket = 0;
			float factor = 0.0f;
		} doneBrightness[NumSlots];

		// Background only.
		std::unique_ptr<CachedLightAtmosphere> model;
		std::shared_ptr<MultipleScatteringShelf> multipleScatteringShelf;
		ModelSettings modelSettings;
	};
}
