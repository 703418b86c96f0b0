/*
 * Fills each slot's loss, inscatter and skylight tables, either on the calling thread or in the
 * background. MakeSkyTables and QueueSkyTables both go through the base class, which hands cell
 * ranges to FillCells; that packs a range into a Batch and either runs it at once or appends it to
 * the queue that a single pool task drains. Run sizes the tables, readies the atmosphere model and
 * spreads whole columns over threads. A slot's epoch ties its batches to one start of it, so stale
 * work can be dropped, and the mutex guards the queue and the records of finished work.
 */
#include "Sky/CpuSkyGenerator.h"

#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Base/ThreadPool.h"
#include "Sky/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	using crossplatform::vec3;

	namespace
	{
		// The lookups put cell i of n at coordinate i / n.
		float CellCoordinate(int i, int n)
		{
			// With n = 4 the cells sit at 0, 0.25, 0.5 and 0.75, so the last one stays short of 1.
			return n > 0 ? float(i) / float(n) : 0.0f;
		}

		// Cells of one column made in one go.
		constexpr int kMaxColumnCells = 64;

		uint8_t UnitToByte(float v)
		{
			float b = 255.0f * v;
			// Out-of-range (and NaN) values would make the conversion undefined.
			if (!(b > 0.0f))
				return 0;
			// The conversion truncates: 0.5 becomes 127.5 and is stored as 127.
			return b >= 255.0f ? 255 : uint8_t(b);
		}
	}

	// The cells [first, end) of one slot: loss, inscatter and skylight for
	// each cell's distance, elevation and altitude.
	static void ComputeSkyCells(AtmosphereInterface &atmosphere, const SkyGeneratorParameters &p, const float4 &wavelengthsNm,
						 const vec3 &moonColour, const vec3 &overcast, float4 *lossCells, float4 *inscCells,
						 float4 *skylCells, int first, int end)
	{
		const int X = p.numDistances, Y = p.numElevations, Z = p.numAltitudes;
		const float altitudeRange = p.maxAltitudeKm - p.minAltitudeKm;
		vec3 suns[CpuSkyGenerator::TableAzimuths], moons[CpuSkyGenerator::TableAzimuths];
		CpuSkyGenerator::GetTableLightDirections(p.directionToSun, p.directionToMoon, suns, moons);
		// The model's own integrals march each ray once; another interface is asked question by question.
		auto *scattering = dynamic_cast<AtmosphericScattering *>(&atmosphere);
		if (scattering)
		{
			// A column's cells (one altitude and elevation, every distance)
			// share the light along its ray, worked out for the column's reach
			// whichever of its cells are made.
			const float last = CellCoordinate(X - 1, X), reachKm = last * last * p.maxDistanceKm;
			float distancesKm[kMaxColumnCells];
			AtmosphericScattering::TableCell cells[kMaxColumnCells];
			for (int a = first; a < end;)
			{
				// Cells run by distance first, then elevation, then altitude: with X = 4 and Y =
				// 3, cell 17 has distance 1, elevation 1 and altitude 1.
				const int j = (a / X) % Y, k = a / (X * Y);
				const int columnEnd = std::min(end, (a / X + 1) * X);
				// A range may begin or stop inside a column, and a column longer than the local
				// arrays takes several rounds: 100 distances are made as 64 and then 36.
				const int count = std::min(columnEnd - a, kMaxColumnCells);
				for (int c = 0; c < count; c++)
				{
					const float u = CellCoordinate((a + c) % X, X);
					// Squaring packs the cells closer together at short range: u = 0.5 lies at a
					// quarter of the greatest distance.
					distancesKm[c] = u * u * p.maxDistanceKm;
				}
				const float v = CellCoordinate(j, Y), w = CellCoordinate(k, Z);
				// v = 0 looks straight up, 0.25 gives 30 degrees, 0.5 the horizon, and larger
				// values look down.
				const float elevation = std::asin(std::clamp(1.0f - 2.0f * v, -1.0f, 1.0f));
				const float altitudeKm = p.minAltitudeKm + w * w * altitudeRange;
				scattering->GetTableColumn(altitudeKm, elevation, reachKm, distancesKm, count, p.sunIrradiance, moonColour,
										   p.starlight, suns, moons, CpuSkyGenerator::TableAzimuths, p.hazeStruct,
										   overcast, cells);
				for (int c = 0; c < count; c++)
				{
					lossCells[a + c] = cells[c].loss;
					inscCells[a + c] = cells[c].inscatter;
					skylCells[a + c] = cells[c].skylight;
				}
				a += count;
			}
			return;
		}
		for (int a = first; a < end; a++)
		{
			const int i = a % X, j = (a / X) % Y, k = a / (X * Y);
			// Inverse of the keyframer's table coordinates.
			float u = CellCoordinate(i, X), v = CellCoordinate(j, Y), w = CellCoordinate(k, Z);
			float distanceKm = u * u * p.maxDistanceKm;
			float elevation = std::asin(std::clamp(1.0f - 2.0f * v, -1.0f, 1.0f));
			float altitudeKm = p.minAltitudeKm + w * w * altitudeRange;
			// The loss takes no light direction, so it is asked for once per cell, while inscatter
			// and skylight are summed over the light directions below and then averaged.
			lossCells[a] = atmosphere.GetLoss(altitudeKm, elevation, 0.0f, distanceKm, p.hazeStruct, false, 0, false, 0.0f);
			float4 insc(0.0f, 0.0f, 0.0f, 0.0f), skylight(0.0f, 0.0f, 0.0f, 0.0f);
			for (int n = 0; n < CpuSkyGenerator::TableAzimuths; n++)
			{
				insc += atmosphere.GetInscatter(true, altitudeKm, elevation, 0.0f, distanceKm, p.sunIrradiance, moonColour,
												p.starlight, suns[n], moons[n], p.hazeStruct, wavelengthsNm, overcast, false, 0);
				skylight += atmosphere.GetSkylight(altitudeKm, elevation, 0.0f, distanceKm, p.sunIrradiance, moonColour,
												   p.starlight, suns[n], moons[n], p.hazeStruct, wavelengthsNm, overcast,
												   false, 0);
			}
			inscCells[a] = insc * (1.0f / CpuSkyGenerator::TableAzimuths);
			skylCells[a] = skylight * (1.0f / CpuSkyGenerator::TableAzimuths);
		}
	}

	CpuSkyGenerator::CpuSkyGenerator(base::MemoryInterface *mi)
		: memoryInterface(mi), tableThreads(base::ThreadPool::Shared().GetWorkerCount())
	{
		for (int i = 0; i < NumSlots; i++)
		{
			loss[i].SetMemoryInterface(memoryInterface);
			insc[i].SetMemoryInterface(memoryInterface);
			skyl[i].SetMemoryInterface(memoryInterface);
		}
	}

	CpuSkyGenerator::~CpuSkyGenerator()
	{
		// The pool task works on this object's members, so they must outlive it. Clearing the
		// queue leaves it nothing more to fetch, and the raised epochs make the batch in progress
		// skip the chunks it has not begun.
		std::unique_lock lock(mutex);
		queue.clear();
		for (int i = 0; i < NumSlots; i++)
			slotEpoch[i]++;
		idle.wait(lock, [this] { return !draining; });
	}

	void CpuSkyGenerator::SetTableThreads(int threads)
	{
		tableThreads = std::clamp(threads, 1, 64);
	}

	void CpuSkyGenerator::MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
										AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
										const AtmosphereTables &tables, const InfraredParameters &infrared)
	{
		// The cells are about to be written from this thread, so the background must have finished
		// with the tables first.
		FinishTables();
		queueing = false;
		// SizeTables indexes per-slot arrays without a check of its own, so only a valid slot may
		// reach it.
		if (IsSlot(slot) && !SizeTables(slot, parameters))
			return;
		GpuSkyGenerator::MakeSkyTables(deviceContext, wavelengthsNm, slot, atmosphere, parameters, tables, infrared);
	}

	void CpuSkyGenerator::QueueSkyTables(const float4 &wavelengthsNm, int slot, const AtmosphereInterface &atmosphere,
										 const SkyGeneratorParameters &parameters, const BrightnessRequest *brightness)
	{
		if (IsSlot(slot) && !SizeTables(slot, parameters))
			return;
		queueing = true;
		// The settings are copied out here and the batch carries no pointer to the atmosphere, so
		// the caller may change or destroy it once this returns.
		queuedSettings.planetRadiusKm = atmosphere.GetPlanetRadiusKm();
		queuedSettings.atmosphereThicknessKm = atmosphere.GetAtmosphereThicknessKm();
		queuedSettings.sunRadiusArcMinutes = atmosphere.GetSunRadiusArcMinutes();
		queuedSettings.moonRadiusArcMinutes = atmosphere.GetMoonRadiusArcMinutes();
		queuedSettings.integrationSteps = atmosphere.GetIntegrationSteps();
		queuedBrightness = brightness ? *brightness : BrightnessRequest();
		if (IsSlot(slot) && brightness)
			queuedTicket[slot] = brightness->ticket;
		// FillCells takes neither of these, and a queued batch ignores the atmosphere, so empty
		// values and null pointers are enough for the base class call.
		const AtmosphereTables noTables;
		const InfraredParameters noInfrared;
		GpuSkyGenerator::MakeSkyTables(nullptr, wavelengthsNm, slot, nullptr, parameters, noTables, noInfrared);
		queueing = false;
	}

	bool CpuSkyGenerator::GetBrightness(int slot, uint64_t ticket, float &factor) const
	{
		// Ticket 0 has to be refused here: a slot with no factor yet also holds ticket 0 and would
		// match, giving a factor of 0.
		if (!IsSlot(slot) || ticket == 0)
			return false;
		std::lock_guard lock(mutex);
		if (doneBrightness[slot].ticket != ticket)
			return false;
		factor = doneBrightness[slot].factor;
		return true;
	}

	bool CpuSkyGenerator::SizeTables(int slot, const SkyGeneratorParameters &p)
	{
		// Negative sizes count as 0, so two of them cannot multiply to a positive count. The
		// 64-bit product lets 2048 x 2048 x 1024 cells be refused, where 32 bits would wrap to 0.
		const int64_t cells = int64_t(std::max(0, p.numDistances)) * std::max(0, p.numElevations) * std::max(0, p.numAltitudes);
		if (cells <= 0 || cells > INT32_MAX)
			return false;
		// The tables themselves are resized with the slot's first cells, where nothing reads them.
		const int size[3] = {p.numDistances, p.numElevations, p.numAltitudes};
		if (!std::equal(size, size + 3, slotSize[slot]))
		{
			std::copy(size, size + 3, slotSize[slot]);
			slotCells[slot] = int(cells);
			// Progress has to go back with the size, because the cells already made were laid out
			// for the old dimensions.
			fillProgress[slot] = 0;
		}
		return true;
	}

	void CpuSkyGenerator::FinishTables()
	{
		std::unique_lock lock(mutex);
		idle.wait(lock, [this] { return !draining && queue.empty(); });
	}

	void CpuSkyGenerator::GetTableLightDirections(const vec3 &sun, const vec3 &moon, vec3 suns[TableAzimuths],
												  vec3 moons[TableAzimuths])
	{
		// The azimuth runs clockwise from north (y) towards east (x), hence x as the first
		// argument.
		const float sunAzimuth = std::atan2(sun.x, sun.y);
		const float relative[TableAzimuths] = {0.78539816f, 2.3561945f};
		for (int k = 0; k < TableAzimuths; k++)
		{
			// A sun due east, (1, 0, z), has azimuth 90 degrees; for the 45 degree entry the turn
			// is -45, which gives (0.707, 0.707, z). Since z is kept and the moon gets the same
			// turn, both elevations and the angle between the two stay as they were.
			const float turn = relative[k] - sunAzimuth, c = std::cos(turn), s = std::sin(turn);
			// A turn clockwise seen from above, as azimuths run (x east, y north).
			auto rotate = [&](const vec3 &v) { return vec3(v.x * c + v.y * s, -v.x * s + v.y * c, v.z); };
			suns[k] = rotate(sun);
			moons[k] = rotate(moon);
		}
	}

	bool CpuSkyGenerator::IsSlotComplete(int slot) const
	{
		// Just after a resize the old epoch still counts as done, so it is the progress zeroed by
		// SizeTables that makes the answer false until cells are handed over again.
		if (!IsSlot(slot) || slotCells[slot] <= 0 || fillProgress[slot] < slotCells[slot])
			return false;
		std::lock_guard lock(mutex);
		return doneEpoch[slot] == slotEpoch[slot].load() && doneCells[slot] >= slotCells[slot];
	}

	void CpuSkyGenerator::FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
									const SkyGeneratorParameters &p)
	{
		Batch b;
		b.slot = slot;
		// Cells from the first on make a new start of the slot.
		b.epoch = first == 0 ? ++slotEpoch[slot] : slotEpoch[slot].load();
		b.first = first;
		b.end = end;
		b.parameters = p;
		b.wavelengthsNm = wavelengthsNm;
		// Copied into the batch, so a later SetOvercast does not alter cells already queued.
		b.overcast = overcast;
		b.atmosphere = queueing ? nullptr : atmosphere;
		b.settings = queuedSettings;
		if (queueing)
			b.brightness = queuedBrightness;
		if (!queueing)
		{
			if (!atmosphere)
			{
				VANTO_WARN << "sky tables of slot " << slot << " cannot be made: no atmosphere." << std::endl;
				return;
			}
			Run(b);
			return;
		}
		// The node is allocated before the lock is taken; under the lock the splice only relinks
		// it.
		std::list<Batch> node(1, b);
		std::lock_guard lock(mutex);
		queue.splice(queue.end(), node);
		// One task at most drains the queue, which keeps the batches in order and lets Run use the
		// model and the tables without a lock.
		if (!draining)
		{
			draining = true;
			base::ThreadPool::Shared().Submit([this] { Drain(); });
		}
	}

	void CpuSkyGenerator::Drain()
	{
		for (;;)
		{
			Batch b;
			{
				std::lock_guard lock(mutex);
				if (queue.empty())
				{
					// Finding the queue empty and clearing the flag happen under one lock. A batch
					// added at that moment is therefore either seen by this loop or finds the flag
					// clear and submits a new task; otherwise it could be left waiting with nobody
					// to run it.
					draining = false;
					idle.notify_all();
					return;
				}
				b = queue.front();
				queue.pop_front();
			}
			// Runs with the mutex released, so the frame can queue more or ask about progress
			// meanwhile, and so Run can take the mutex itself.
			Run(b);
		}
	}

	void CpuSkyGenerator::Run(const Batch &b)
	{
		const int slot = b.slot;
		// A batch overtaken by a restart while it waited is dropped before it resizes the tables
		// or touches the model.
		if (b.epoch != slotEpoch[slot].load())
			return;
		SkyGeneratorParameters p = b.parameters;
		const int X = p.numDistances, Y = p.numElevations, Z = p.numAltitudes;
		if (X != loss[slot].GetWidth() || Y != loss[slot].GetLength() || Z != loss[slot].GetDepth())
		{
			const float4 none(0.0f, 0.0f, 0.0f, 0.0f);
			loss[slot].Resize(X, Y, Z, false, false, none);
			insc[slot].Resize(X, Y, Z, false, false, none);
			skyl[slot].Resize(X, Y, Z, false, false, none);
			loss[slot].Zero();
			insc[slot].Zero();
			skyl[slot].Zero();
		}
		float4 *lossCells = loss[slot].GetDataPointer();
		float4 *inscCells = insc[slot].GetDataPointer();
		float4 *skylCells = skyl[slot].GetDataPointer();
		const int end = std::min(b.end, loss[slot].GetNumValues());
		if (!lossCells || !inscCells || !skylCells || insc[slot].GetNumValues() != loss[slot].GetNumValues() ||
			skyl[slot].GetNumValues() != loss[slot].GetNumValues())
		{
			VANTO_WARN << "sky tables of slot " << slot << " cannot be made: no cells." << std::endl;
			return;
		}
		// Queries on several threads must find every lazily built table made.
		AtmosphereInterface *a = b.atmosphere;
		// This count holds for the model types whose tables are built ahead below; any other
		// interface is queried from a single thread.
		int threads = tableThreads;
		if (!a)
		{
			if (!model || modelSettings != b.settings)
			{
				if (!model)
				{
					model = std::make_unique<CachedLightAtmosphere>(memoryInterface);
					model->ShareMultipleScattering(multipleScatteringShelf);
				}
				model->SetPlanetRadiusKm(b.settings.planetRadiusKm);
				model->SetAtmosphereThicknessKm(b.settings.atmosphereThicknessKm);
				model->SetSunRadiusArcMinutes(b.settings.sunRadiusArcMinutes);
				model->SetMoonRadiusArcMinutes(b.settings.moonRadiusArcMinutes);
				model->SetIntegrationSteps(b.settings.integrationSteps);
				// Lights kept from before belong to the old settings and must not be reused with
				// the new ones.
				model->ForgetLights();
				modelSettings = b.settings;
			}
			model->BuildTables(b.wavelengthsNm);
			// The scaling changes only p, this batch's own copy of the parameters, so every batch
			// has to apply it again.
			if (b.brightness.ticket != 0)
				ApplyBrightness(slot, b.brightness, p, threads);
			// Must come after ApplyBrightness, which may switch the model to its own
			// transmittance, whereas the cells need the slot's lights.
			model->UseSlotLights(slot, p.directionToSun, p.directionToMoon, p.hazeStruct, p.maxDistanceKm, threads);
			// The skylight's table of the slot's haze, made with the slot's lights.
			model->BuildTables(b.wavelengthsNm, p.hazeStruct, threads);
			a = model.get();
		}
		else if (auto *scattering = dynamic_cast<AtmosphericScattering *>(a))
			scattering->BuildTables(b.wavelengthsNm, p.hazeStruct, threads);
		else
			threads = 1;
		// The moon's colour without its phase, which the integrals apply themselves.
		const float phase = a->GetMoonIlluminationFactor(p.directionToMoon, p.directionToSun);
		// Dividing undoes the phase: an irradiance of 0.2 at phase 0.5 becomes 0.4. At phase 0 the
		// moon gives no light, and the test avoids a division by zero.
		const vec3 moonColour = phase > 0.0f ? p.moonIrradiance / phase : vec3(0.0f, 0.0f, 0.0f);
		const std::atomic<uint64_t> &epoch = slotEpoch[slot];
		std::atomic<bool> dropped{false};
		auto cells = [&](int from, int to) {
			// A restarted slot leaves the rest of the old work undone.
			if (epoch.load() != b.epoch)
			{
				dropped = true;
				return;
			}
			ComputeSkyCells(*a, p, b.wavelengthsNm, moonColour, b.overcast, lossCells, inscCells, skylCells, from, to);
		};
		const int first = std::max(0, b.first);
		// Whole columns at a time: a column's cells share the light along its ray.
		const int firstColumn = first / X, columns = end > first ? (end - 1) / X + 1 - firstColumn : 0;
		// With X = 32, first = 40 and end = 100 the range touches columns 1 to 3; the bounds are
		// clipped so that column 1 starts at cell 40 and column 3 stops after cell 99.
		base::ThreadPool::Shared().ParallelFor(columns, 1, threads, [&](int from, int to) {
			cells(std::max(first, (firstColumn + from) * X), std::min(end, (firstColumn + to) * X));
		});
		std::lock_guard lock(mutex);
		// A restart can arrive after the last chunk has checked the epoch, so it is compared once
		// more before the work is recorded as done.
		if (!dropped && b.epoch == epoch.load())
		{
			doneEpoch[slot] = b.epoch;
			// Batches run in the order queued, so the end of the latest one stands for the cells
			// before it as well.
			doneCells[slot] = b.end;
		}
	}

	void CpuSkyGenerator::ApplyBrightness(int slot, const BrightnessRequest &request, SkyGeneratorParameters &p, int threads)
	{
		float factor = 0.0f;
		// A later batch with the same ticket finds the factor here and is scaled exactly like the
		// first. The call locks the mutex itself, so it must not be held at this point.
		if (!GetBrightness(slot, request.ticket, factor))
		{
			// The model's own transmittance, as the keyframer's model gives it.
			model->UseModelTransmittance();
			model->BuildTables(request.inputs.wavelengthsNm, request.inputs.haze, threads);
			factor = BrightnessFactorOf(*model, request.inputs, request.power);
			std::lock_guard lock(mutex);
			doneBrightness[slot] = {request.ticket, factor};
		}
		// With half the disc visible and a factor of 2 the sunlight stays as it was while the
		// starlight doubles; the moon's irradiance is left alone.
		p.sunIrradiance = p.sunIrradiance * (request.visibleFraction * factor);
		p.starlight = p.starlight * factor;
	}

	bool CpuSkyGenerator::FillLightTable(AtmosphereInterface *atmosphere, const float *altitudesKm, void *out,
										 int channelOrder, float brightness, const vec3 &sunIrradiance,
										 const vec3 &directionToSun, const HazeStruct &haze, uint32_t start, int32_t count,
										 uint32_t bytesPerTexel)
	{
		enum class Kind
		{
			Bytes,
			Halves,
			Floats
		} kind;
		switch (bytesPerTexel)
		{
		case 4:
			kind = Kind::Bytes;
			break;
		case 6:
		case 8:
			kind = Kind::Halves;
			break;
		case 12:
		case 16:
			kind = Kind::Floats;
			break;
		default:
			throw base::RuntimeError("BadParameter");
		}
		const uint32_t n = uint32_t(lightTableSize);
		// Nothing to write counts as success, and this is decided before the pointers are checked,
		// so they may be null in that case.
		if (start >= n)
			return true;
		// The count is cut to what is left: in a table of 64, start 60 with count 10 writes 4
		// entries.
		uint32_t todo = count <= 0 ? n - start : std::min(uint32_t(count), n - start);
		if (!atmosphere || !altitudesKm || !out)
		{
			VANTO_WARN << "light table: no atmosphere, altitudes or output." << std::endl;
			return false;
		}
		const bool fourChannels = bytesPerTexel == 4 || bytesPerTexel == 8 || bytesPerTexel == 16;
		// Both out and altitudesKm point to entry 0 of the whole table, not to entry start.
		unsigned char *texel = static_cast<unsigned char *>(out) + size_t(start) * bytesPerTexel;
		for (uint32_t k = 0; k < todo; k++, texel += bytesPerTexel)
		{
			vec3 c = atmosphere->GetSunlight(altitudesKm[start + k], sunIrradiance, directionToSun, haze) * brightness;
			if (channelOrder == 1)
				std::swap(c.x, c.z);
			// The fourth channel, where the texel has one, is written as 0; texels of 6 or 12
			// bytes hold three channels only.
			float values[4] = {c.x, c.y, c.z, 0.0f};
			const int channels = fourChannels ? 4 : 3;
			for (int ch = 0; ch < channels; ch++)
			{
				switch (kind)
				{
				case Kind::Bytes:
					texel[ch] = UnitToByte(values[ch]);
					break;
				case Kind::Halves:
				{
					uint16_t h = FloatToHalf(values[ch]);
					// Copying bytes instead of storing through a typed pointer means out needs no
					// particular alignment.
					std::memcpy(texel + 2 * ch, &h, 2);
					break;
				}
				case Kind::Floats:
					std::memcpy(texel + 4 * ch, &values[ch], 4);
					break;
				}
			}
		}
		return true;
	}
}
