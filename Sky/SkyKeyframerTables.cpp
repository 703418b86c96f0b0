// SkyKeyframer: the atmosphere questions answered for the renderers, the
// sky table parameters of each ring slot, and the CPU tables the loss,
// inscatter and skylight lookups read.
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyLightingMath.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	using crossplatform::vec3;

	namespace
	{
		// Sixty arc minutes make a degree, so a radius of 16 arc minutes becomes about 0.00465
		// radians.
		const float degreesToRadiansPerArcMinute = math::kPiF / 180.0f / 60.0f;

		// Unit vector with z up and azimuth turning from +y toward +x: azimuth 0 on the horizon
		// gives (0, 1, 0), azimuth pi/2 gives (1, 0, 0).
		vec3 DirectionOf(float azimuth, float elevation)
		{
			return vec3(std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation), std::sin(elevation));
		}

		// Broken ranges (zero or non-finite) read the first cell rather than leave the table.
		float FiniteOrZero(float x)
		{
			return std::isfinite(x) ? x : 0.0f;
		}
	}

	float SkyKeyframer::GetAltitudeTexCoord(float altitudeKm) const
	{
		// Equal altitude limits divide by zero here, which FiniteOrZero turns into the lowest
		// cell. The square root gives low altitudes more of the axis: a quarter of the way up the
		// range reads coordinate 0.5.
		float f = FiniteOrZero((altitudeKm - MinAltitudeKm) / (MaxAltitudeKm - MinAltitudeKm));
		return std::sqrt(std::clamp(f, 0.0f, 1.0f));
	}

	// Picks the two storage slots to blend and the weight of the second. On false no table may be
	// read, and t may not have been set at all, so callers must test the result before using it.
	bool SkyKeyframer::GetTableBlend(int &a, int &b, float &t)
	{
		a = ring.Slot(0);
		b = ring.Slot(1);
		if (needsRegeneration)
			return false;
		const bool current = cpuSkyGenerator.IsSlotComplete(a), next = cpuSkyGenerator.IsSlotComplete(b);
		t = GetSubdivisionAtTime(GetTime()).interpolation;
		// A slot still being made leaves the other to stand for both.
		if (!next)
			t = 0.0f;
		// With neither slot complete both tests fire, but the return value is then false and t is
		// not used.
		if (!current)
			t = 1.0f;
		return current || next;
	}

	// The table is chosen by a pointer to the generator's getter, so loss, inscatter and skylight
	// share one mapping from altitude, elevation and distance to table coordinates. The neutral
	// value is what callers get while neither slot can be read.
	float4 SkyKeyframer::LookupTable(const Texture3D4 &(CpuSkyGenerator::*table)(int) const, const float4 &neutral,
									 float altitudeKm, float elevation, float distanceKm)
	{
		int a, b;
		float t;
		if (!GetTableBlend(a, b, t))
			return neutral;
		// Near distances get more of the axis: a quarter of MaxDistanceKm reads u = 0.5. Negative
		// distances read as zero.
		float u = FiniteOrZero(std::sqrt(std::max(0.0f, distanceKm / MaxDistanceKm)));
		// Elevation enters through its sine: straight up reads v = 0, level 0.5 and straight down
		// 1.
		float v = FiniteOrZero((1.0f - std::sin(elevation)) * 0.5f);
		float w = GetAltitudeTexCoord(altitudeKm);
		const Texture3D4 &t1 = (cpuSkyGenerator.*table)(a), &t2 = (cpuSkyGenerator.*table)(b);
		// The exact comparison is intended: GetTableBlend sets t to exactly 0 or 1 when one slot
		// is incomplete, and that slot's table must not be sampled, not even with zero weight.
		if (t == 0.0f || t == 1.0f)
			return (t == 0.0f ? t1 : t2).Trilinear(u, v, w);
		return t1.Trilinear(u, v, w) * (1.0f - t) + t2.Trilinear(u, v, w) * t;
	}

	float4 SkyKeyframer::LookupLoss(float altitudeKm, float elevation, float distanceKm)
	{
		// The neutral loss of one lets all light through, and it keeps the division in GetLoss
		// valid before there are tables.
		return LookupTable(&CpuSkyGenerator::GetLossTable, float4(1.0f, 1.0f, 1.0f, 1.0f), altitudeKm, elevation, distanceKm);
	}

	float4 SkyKeyframer::LookupInscatter(bool inscatter, float altitudeKm, float elevation, float distanceKm)
	{
		// Zero is neutral for light that is added, so a scene drawn before the tables are ready
		// gains none.
		return LookupTable(inscatter ? &CpuSkyGenerator::GetInscatterTable : &CpuSkyGenerator::GetSkylightTable,
						   float4(0.0f, 0.0f, 0.0f, 0.0f), altitudeKm, elevation, distanceKm);
	}

	float4 SkyKeyframer::LookupSkylight(float altitudeKm, float elevation, float distanceKm)
	{
		return LookupInscatter(false, altitudeKm, elevation, distanceKm);
	}

	crossplatform::vec3 SkyKeyframer::GetSkyIrradiance(float altitudeKm)
	{
		return SkyIrradianceOnLevelGround(*this, altitudeKm);
	}

	// Loss multiplies along a ray, so the loss between two distances is the far value over the
	// near one. If 0.8 gets through to the near distance and 0.4 to the far one, the stretch
	// between passes 0.5.
	float4 SkyKeyframer::GetLoss(float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm)
	{
		float4 maxLoss = LookupLoss(altitudeKm, elevation, maxDistanceKm);
		if (minDistanceKm != 0.0f)
			return maxLoss / LookupLoss(altitudeKm, elevation, minDistanceKm);
		return maxLoss;
	}

	// Scattered light adds up along a ray, so a stretch is the far value minus the near one: 0.30
	// less 0.12 leaves 0.18. A near distance of zero saves the second lookup.
	float4 SkyKeyframer::GetInscatter(bool inscatter, float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm)
	{
		float4 maxInsc = LookupInscatter(inscatter, altitudeKm, elevation, maxDistanceKm);
		if (minDistanceKm != 0.0f)
			return maxInsc - LookupInscatter(inscatter, altitudeKm, elevation, minDistanceKm);
		return maxInsc;
	}

	float4 SkyKeyframer::GetSkylight(float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm)
	{
		return GetInscatter(false, altitudeKm, elevation, minDistanceKm, maxDistanceKm);
	}

	float4 SkyKeyframer::GetMieRayleighRatio() const
	{
		return interpolatedKeyframe.Mie / Rayleigh;
	}

	float SkyKeyframer::GetHorizonElevation(float altitudeKm)
	{
		return atmosphere.GetHorizonElevation(altitudeKm);
	}

	HorizonRayStruct SkyKeyframer::GetHorizonRay(float altitudeKm, const vec3 &direction)
	{
		// A supplied interface takes precedence for the horizon ray, while the horizon elevation
		// above is asked of the keyframer's own model.
		AtmosphereInterface *a = atmosphereInterface ? atmosphereInterface : &atmosphere;
		return a->GetHorizonRay(altitudeKm, direction);
	}

	float4 SkyKeyframer::GetPhaseRatio(float cosine, float mieMultiplier)
	{
		// The haze comes from the interpolated keyframe, so the answer holds for the current time;
		// the visibility and haze questions below do the same.
		return atmosphere.GetPhaseRatio(cosine, mieMultiplier, MakeHazeStruct(interpolatedKeyframe));
	}

	float SkyKeyframer::GetVisibilityKm(float altitudeKm)
	{
		return atmosphere.GetVisibilityKm(altitudeKm, MakeHazeStruct(interpolatedKeyframe));
	}

	float SkyKeyframer::GetHazeForVisibility(float altitudeKm, float visibilityKm)
	{
		return atmosphere.GetHazeForVisibility(altitudeKm, visibilityKm, MakeHazeStruct(interpolatedKeyframe));
	}

	float SkyKeyframer::GetTemperatureK(float altitudeKm) const
	{
		return StandardAtmosphereTemperature(interpolatedKeyframe.SeaLevelTemperatureK, altitudeKm);
	}

	float SkyKeyframer::CalcHazeForVisibility(int index, float altitudeKm, float visibilityKm)
	{
		PushTime();
		UpdateKeyframeAutomaticPositions(index);
		const float haze = atmosphere.GetHazeForVisibility(altitudeKm, visibilityKm, MakeHazeStruct(interpolatedKeyframe));
		PopTime();
		// NaN is handed back as it is, so the caller can still see that there was no answer. Other
		// results are held between 0 and kMaxHaze.
		return std::isnan(haze) ? haze : std::clamp(haze, 0.0f, SkyKeyframe::kMaxHaze);
	}

	// The keyframe's own haze is used, not the interpolated one. PushTime and PopTime must stay
	// paired around the work, or the time stack grows by one entry at each call.
	float SkyKeyframer::CalcVisibilityForKeyframe(int index, float altitudeKm)
	{
		PushTime();
		const SkyKeyframe *k = GetSkyKeyframe(index);
		UpdateKeyframeAutomaticPositions(index);
		float visibility = atmosphere.GetVisibilityKm(altitudeKm, MakeHazeStruct(*k));
		PopTime();
		return visibility;
	}

	float SkyKeyframer::GetDistanceToSpace(float elevation, float altitudeKm)
	{
		return atmosphere.GetDistanceToSpace(elevation, altitudeKm);
	}

	float SkyKeyframer::GetDistanceToBelowGround(float elevation, float altitudeKm)
	{
		return atmosphere.GetDistanceToBelowGround(elevation, altitudeKm);
	}

	void SkyKeyframer::FillGeneratorParameters(SkyGeneratorParameters &p, AtmosphereTables &tables, InfraredParameters &infrared,
											   const SkyKeyframe &k, float fillFraction)
	{
		FillGeneratorParameters(p, tables, infrared, k, fillFraction, true);
	}

	// Gathers the inputs of a table generator from the settings, the keyframe k and the atmosphere
	// model. Brightness and eclipse scaling are not applied here; GetSubdivisionTableParameters
	// adds them afterwards for ring slots.
	void SkyKeyframer::FillGeneratorParameters(SkyGeneratorParameters &p, AtmosphereTables &tables, InfraredParameters &infrared,
											   const SkyKeyframe &k, float fillFraction, bool waitForLightPaths)
	{
		const int64_t tableSize = int64_t(NumElevations) * NumDistances * NumAltitudes;
		tables.densityTable = atmosphere.GetDensityTable();
		// Without waiting the pointer can be null while the light paths are being made, and the
		// caller has to deal with that.
		tables.lightPathTable = waitForLightPaths ? atmosphere.GetLightPathTable() : atmosphere.GetLightPathTableIfReady();
		tables.blackBodyTable = atmosphere.EnsureBlackBodyTable(ColourWavelengthsNm);
		tables.tablesVersion = atmosphere.GetTablesVersion();
		tables.tableSize = atmosphere.GetTableSize();
		tables.atmosphereThicknessKm = atmosphere.GetAtmosphereThicknessKm();
		p.numElevations = NumElevations;
		p.numDistances = NumDistances;
		p.numAltitudes = NumAltitudes;
		p.minAltitudeKm = MinAltitudeKm;
		p.maxAltitudeKm = MaxAltitudeKm;
		p.maxDistanceKm = MaxDistanceKm;
		p.sunIrradiance = float4(SunIrradiance.x, SunIrradiance.y, SunIrradiance.z, 0.0f);
		p.starlight = starlightColour;
		p.directionToSun = DirectionOf(k.SunAzimuth, k.SunElevation);
		p.directionToMoon = DirectionOf(k.MoonAzimuth, k.MoonElevation);
		p.hazeStruct = MakeHazeStruct(k);
		p.ozone = BaseOzone * OzoneStrength;
		// Both directions must be filled in before this line, as the moon's phase is worked out
		// from them. The irradiance therefore already carries the phase.
		p.moonIrradiance = (MoonColour * MoonAlbedo) * atmosphere.GetMoonIlluminationFactor(p.directionToMoon, p.directionToSun);
		p.sunRadiusRadians = atmosphere.GetSunRadiusArcMinutes() * degreesToRadiansPerArcMinute;
		p.moonRadiusRadians = atmosphere.GetMoonRadiusArcMinutes() * degreesToRadiansPerArcMinute;
		// The limit is counted in cells and worked out in double, so large tables keep their exact
		// count. A table of 8192 cells at fraction 0.25 gets a limit of 2048; a non-finite
		// fraction gives 0, and the clamp keeps the result within both the table and int32_t.
		double limit = std::isfinite(fillFraction) ? std::trunc(double(tableSize) * fillFraction) : 0.0;
		p.fillLimit = int32_t(std::clamp(limit, 0.0, double(std::min<int64_t>(tableSize, INT32_MAX))));
		p.storeAsColours = k.StoreAsColours;
		p.horizon = k.Horizon;
		p.zenith = k.Zenith;
		p.overcast = overcast;
		infrared.emissivity = Emissivity;
		infrared.seaLevelTemperatureK = k.SeaLevelTemperatureK;
		tables.planetRadiusKm = atmosphere.GetPlanetRadiusKm();
		p.keyframeChecksum = k.checksum;
	}

	void SkyKeyframer::GetSubdivisionTableParameters(SkyGeneratorParameters &p, AtmosphereTables &tables,
													 InfraredParameters &infrared, int slot)
	{
		// No brightness request is passed, so an unknown factor is worked out on the spot unless
		// the background already has it queued.
		GetSubdivisionTableParameters(p, tables, infrared, slot, nullptr);
	}

	// Parameters for a position in the ring, which ring.Slot turns into a storage index. A caller
	// that passes a brightness request must hand it on when its ticket is not 0, since the sun and
	// starlight are then still unscaled.
	void SkyKeyframer::GetSubdivisionTableParameters(SkyGeneratorParameters &p, AtmosphereTables &tables,
													 InfraredParameters &infrared, int slot,
													 CpuSkyGenerator::BrightnessRequest *brightness)
	{
		const int r = ring.Slot(slot);
		SkySubdivision &record = subdivisions[r];
		SkyKeyframe &k = record.keyframe;
		float t = GetSubdivisionAtTime(GetTime()).interpolation;
		// The slot after next is made over the whole current subdivision, in
		// step with its interpolation, so every frame carries the same share.
		float fillFraction = slot == 2 ? t : 1.0f;
		// Mie is refreshed before the parameters are filled, because the haze record made there
		// copies it.
		if (k.AutoMie)
			k.Mie = MieCoefficientsFromHaze(ColourWavelengthsNm, k.Haze);
		FillGeneratorParameters(p, tables, infrared, k, fillFraction, false);
		const uint64_t ticket = pendingBrightness[r].ticket;
		// A factor the background is working out is waited for, not worked out again here.
		const bool inBackground = brightness || cpuSkyGenerator.IsBrightnessQueued(r, ticket);
		CompleteBrightness(record, !inBackground);
		float visible = CalcSunVisibleFraction(record.directionToSun, atmosphere.GetSunRadiusArcMinutes(), record.directionToMoon,
											   atmosphere.GetMoonRadiusArcMinutes());
		p.shadowAltitudeKm = record.shadowAltitudeKm;
		if (brightness)
			*brightness = {};
		// Another generator waits for the model's light paths; the background copies the model.
		if (!brightness && !tables.lightPathTable)
			p.fillLimit = 0;
		// A factor of 0 together with a live ticket means the brightness is still unknown, not
		// that the slot is dark.
		if (record.brightnessFactor == 0.0f && pendingBrightness[r].ticket != 0)
		{
			if (brightness)
			{
				// Scaled where the factor is worked out.
				*brightness = pendingBrightness[r];
				// The early return skips the scaling below, so the eclipse fraction has to travel
				// with the request.
				brightness->visibleFraction = visible;
			}
			else
				// Another generator makes no cells until the factor is known.
				p.fillLimit = 0;
			return;
		}
		// The moon's disc dims the sun but not the stars. With half the sun visible and a factor
		// of 1.2, sunlight is scaled by 0.6 and starlight by 1.2.
		p.sunIrradiance = p.sunIrradiance * (visible * record.brightnessFactor);
		p.starlight = p.starlight * record.brightnessFactor;
	}

	crossplatform::uint3 SkyKeyframer::GetTableSize() const
	{
		// The order matches the u, v and w axes of LookupTable: distance, elevation, altitude.
		return crossplatform::uint3(uint32_t(NumDistances), uint32_t(NumElevations), uint32_t(NumAltitudes));
	}

	float SkyKeyframer::GetSubdivisionBrightness(int slot)
	{
		SkySubdivision &record = subdivisions[ring.Slot(slot)];
		// A record not yet filled has no factor yet (0).
		if (record.checksum != 0)
			CompleteBrightness(record);
		return record.brightnessFactor;
	}

	// Takes a storage index, not a ring position as GetSubdivisionBrightness does, so ring.Slot
	// must not be applied again here.
	const SkySubdivision &SkyKeyframer::GetSubdivisionRecord(int storageIndex)
	{
		SkySubdivision &record = subdivisions[storageIndex];
		if (record.checksum != 0)
			CompleteBrightness(record);
		return record;
	}

	float SkyKeyframer::GetKeyframeLightLevel(int index)
	{
		return CalcTotalLight(*GetSkyKeyframe(index));
	}

	void SkyKeyframer::MakeKeyframeTables(const SkyKeyframe &k)
	{
		// Keyframes are matched by address, so a copy with equal values is not found and nothing
		// is made.
		for (int i = 0; i < GetNumKeyframes(); i++)
			if (GetSkyKeyframe(i) == &k)
			{
				SkyGeneratorParameters p;
				AtmosphereTables tables;
				InfraredParameters infrared;
				FillGeneratorParameters(p, tables, infrared, k, 1.0f);
				cpuSkyGenerator.MakeKeyframeTables(ColourWavelengthsNm, atmosphereInterface, p);
				return;
			}
	}

	// Makes or queues the tables of every ring slot. Each pass fills fresh parameters first, as
	// the brightness factor and the fill limit differ from slot to slot.
	void SkyKeyframer::MakeCpuTables()
	{
		if (!atmosphereInterface)
			return;
		cpuSkyGenerator.SetOvercast(overcast);
		// The keyframer's own model is copied into the background; another
		// interface may not bear queries from other threads, so it is used here.
		const bool background = atmosphereInterface == &atmosphere;
		for (int slot = 0; slot < SubdivisionRing::kSlots; slot++)
		{
			SkyGeneratorParameters p;
			AtmosphereTables tables;
			InfraredParameters infrared;
			// The background works out a new slot's brightness before its cells.
			CpuSkyGenerator::BrightnessRequest brightness;
			// Passing a request or null also decides who works out the brightness: the background
			// with a request, this thread or an earlier queued job without one.
			GetSubdivisionTableParameters(p, tables, infrared, slot, background ? &brightness : nullptr);
			if (background)
				cpuSkyGenerator.QueueSkyTables(ColourWavelengthsNm, ring.Slot(slot), atmosphere, p,
											   brightness.ticket != 0 ? &brightness : nullptr);
			else
				cpuSkyGenerator.MakeSkyTables(nullptr, ColourWavelengthsNm, ring.Slot(slot), atmosphereInterface, p,
											  tables, infrared);
		}
	}

	// Brightness is collected last, because the factors worked out in the background are there to
	// fetch only once the generator has finished.
	void SkyKeyframer::FinishTables()
	{
		atmosphere.GetLightPathTable();
		cpuSkyGenerator.FinishTables();
		CollectBrightness();
	}

	void SkyKeyframer::ShareMultipleScattering(std::shared_ptr<MultipleScatteringShelf> shelf)
	{
		// The model gets a copy and the generator the moved pointer; the other way round the model
		// would receive an empty one.
		atmosphere.ShareMultipleScattering(shelf);
		cpuSkyGenerator.ShareMultipleScattering(std::move(shelf));
	}

	void SkyKeyframer::SetTableThreads(int threads)
	{
		cpuSkyGenerator.SetTableThreads(threads);
	}
}
