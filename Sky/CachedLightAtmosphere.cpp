/*
 * Answers the model's light transmittance queries from tables made ahead for the sun and moon of
 * one slot. UseSlotLights has to run first: it calls Tabulate for a light whose direction, haze or
 * reach changed, then makes the slot active. GetTransmittanceAt then tries the active slot's two
 * lights through Interpolate, or InterpolateBelowGround for negative altitudes, and falls back to
 * the base class when neither can answer. Tabulate also marks which squares of entries are smooth
 * enough to blend, and the queries trust those marks without looking at the differences again.
 */
#include "Sky/CachedLightAtmosphere.h"

#include "Base/ThreadPool.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/ExpLanes.h"
#include "Sky/Float4Operators.h"
#include "Sky/MemoryInterfaceArrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	namespace
	{
		// The model clamps optical depths at 10: a channel beyond reads
		// exp(-10), so deeper depths are stored as 10.
		constexpr float kDeepest = 10.0f;
		// Between entries that differ by more (in optical depth, or in the
		// visible part of the disc) interpolation is not trusted.
		constexpr float kLargestDepthStep = 0.1f;
		constexpr float kLargestVisibleStep = 0.05f;

		// Compares bytes, not values: 0 and -0 count as different haze. Such a mismatch costs a
		// new tabulation or an answer from the model, not a wrong result.
		bool SameHaze(const HazeStruct &a, const HazeStruct &b)
		{
			return std::memcmp(&a, &b, sizeof(HazeStruct)) == 0;
		}

		// Whether the square of four entries can be interpolated (in lanes, which stay in registers).
		bool Smooth(const float4 &a, const float4 &b, const float4 &c, const float4 &d)
		{
			FloatLanes lo = Lanes(a), hi = lo;
			// Each lane counts down once for each entry at the deepest depth.
			IntLanes deep = {0, 0, 0, 0};
			int dark = 0;
			auto take = [&](FloatLanes v) {
				lo = v < lo ? v : lo;
				hi = hi < v ? v : hi;
				// A true lane comparison is -1, so four entries at the deepest depth leave -4 in
				// that lane.
				deep += v == kDeepest;
				dark += !(v[3] > 0.0f);
			};
			take(lo);
			take(Lanes(b));
			take(Lanes(c));
			take(Lanes(d));
			// Four dark entries blend to a visible fraction of zero, which Interpolate turns into
			// zero light, so their depths need no test.
			if (dark == 4)
				return true;
			// Some dark and some lit entries mean the disc vanishes inside the square. Among lit
			// ones, fractions of 1.0 and 0.94 differ by 0.06 and are refused too.
			if (dark != 0 || hi[3] - lo[3] > kLargestVisibleStep)
				return false;
			// A channel may be at the cap in all four entries or in none. A mix is refused because
			// the capped entry no longer holds the true depth, so the slope toward it is
			// meaningless.
			for (int k = 0; k < 3; k++)
				if ((deep[k] != 0 && deep[k] != -4) || hi[k] - lo[k] > kLargestDepthStep)
					return false;
			return true;
		}
	}

	CachedLightAtmosphere::CachedLightAtmosphere(base::MemoryInterface *mi) : AtmosphericScattering(mi), memory(mi)
	{
		for (auto &slot : lights)
			for (Light &light : slot)
				light.depth.SetMemoryInterface(mi);
	}

	CachedLightAtmosphere::~CachedLightAtmosphere()
	{
		for (auto &slot : lights)
			for (Light &light : slot)
				MemoryInterfaceFree(light.smooth, memory);
	}

	bool CachedLightAtmosphere::Tabulate(Light &light, float elevation, float halfSpan, const HazeStruct &haze, int threads)
	{
		// Cleared before anything can fail, so that a half-made table is not taken for a match by
		// the next UseSlotLights.
		light.valid = false;
		float4 *cells = light.depth.Resize(ElevationEntries, AltitudeEntries, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f));
		if (!cells)
			return false;
		light.lowestElevation = elevation - halfSpan;
		light.highestElevation = elevation + halfSpan;
		const float thicknessKm = atmosphereThicknessKm;
		// 65 entries span 64 steps, so a halfSpan of 0.032 radians gives a step of 0.001.
		const float lowest = light.lowestElevation, step = 2.0f * halfSpan / float(ElevationEntries - 1);
		// Entries are independent; the model's tables are made before this.
		base::ThreadPool::Shared().ParallelFor(AltitudeEntries, 8, threads, [&](int first, int end) {
			for (int j = first; j < end; j++)
			{
				const float altitudeKm = thicknessKm * float(j) / float(AltitudeEntries - 1);
				// The model's own GetTransmittanceAt, the altitude's terms found once.
				const TransmittanceFrom from = GetTransmittanceFrom(altitudeKm, HorizonElevation(planetRadiusKm, altitudeKm), haze);
				for (int i = 0; i < ElevationEntries; i++)
				{
					const float4 t = GetTransmittanceOverHorizon(from, lowest + step * float(i), haze);
					float4 &c = cells[j * ElevationEntries + i];
					c.w = t.w;
					const float channel[3] = {t.x, t.y, t.z};
					for (int k = 0; k < 3; k++)
					{
						// Dividing out the visible fraction leaves the depth of the air alone,
						// which varies more gently than the light does while the disc sets. Dark
						// entries get ratio 0 and so the deepest depth, without a division by
						// zero.
						const float ratio = t.w > 0.0f ? channel[k] / t.w : 0.0f;
						// A ratio of 0.5 is stored as 0.693. The factor 1.001 sends ratios within
						// rounding of the clamp to exactly kDeepest, which Smooth tests for by
						// equality, and it keeps zero out of the logarithm.
						static_cast<float *>(c)[k] = ratio > std::exp(-kDeepest) * 1.001f ? -std::log(ratio) : kDeepest;
					}
				}
			}
		});
		// Allocated on the first tabulation and reused by later ones, as the size is fixed; the
		// destructor gives it back.
		if (!light.smooth)
			light.smooth = static_cast<unsigned char *>(
				MemoryInterfaceAllocate(size_t(AltitudeEntries) * ElevationEntries, memory));
		if (!light.smooth)
			return false;
		// No square starts in the last row or column, so those marks stay unwritten. Interpolate
		// limits its indices to match.
		for (int j = 0; j + 1 < AltitudeEntries; j++)
			for (int i = 0; i + 1 < ElevationEntries; i++)
			{
				const float4 *e = cells + j * ElevationEntries + i;
				light.smooth[j * ElevationEntries + i] = Smooth(e[0], e[1], e[ElevationEntries], e[ElevationEntries + 1]);
			}
		for (int i = 0; i < ElevationEntries; i++)
		{
			const LightPath path = LookupLightPath(lowest + step * float(i), 0.0f);
			// Haze is left out of the stored depth because its column depends on the query's
			// altitude; InterpolateBelowGround adds it.
			const float4 depth = haze.rayleigh * path.airLengthKm + haze.ozone * (haze.ozoneStrength * path.ozoneLengthKm);
			light.ground[i] = float4(depth.x, depth.y, depth.z, path.visibleFraction);
		}
		for (int i = 0; i + 1 < ElevationEntries; i++)
		{
			const float4 &a = light.ground[i], &b = light.ground[i + 1];
			const bool dark = !(a.w > 0.0f), nextDark = !(b.w > 0.0f);
			light.groundSmooth[i] = (dark && nextDark) ||
									(!dark && !nextDark && std::fabs(a.w - b.w) <= kLargestVisibleStep &&
									 std::fabs(a.x - b.x) <= kLargestDepthStep && std::fabs(a.y - b.y) <= kLargestDepthStep &&
									 std::fabs(a.z - b.z) <= kLargestDepthStep);
		}
		light.entriesPerRadian = float(ElevationEntries - 1) / (2.0f * halfSpan);
		light.haze = haze;
		light.valid = true;
		return true;
	}

	void CachedLightAtmosphere::UseSlotLights(int slot, const vec3 &sunDirection, const vec3 &moonDirection,
											  const HazeStruct &haze, float reachKm, int threads)
	{
		// Switched off first, so each early return below, for bad arguments or a failed
		// tabulation, leaves the model itself answering.
		activeSlot = -1;
		if (slot < 0 || slot > 2 || !(planetRadiusKm > 0.0f) || !(reachKm >= 0.0f))
			return;
		// A sample reachKm away sees a light at most the angle it subtends at
		// the planet's centre higher or lower than the viewer does.
		const float halfSpan = math::MinOf(0.5f, reachKm / planetRadiusKm * 1.05f + 1e-3f);
		const vec3 *directions[2] = {&sunDirection, &moonDirection};
		for (int b = 0; b < 2; b++)
		{
			Light &light = lights[slot][b];
			const float elevation = std::asin(math::ClampOf(directions[b]->z, -1.0f, 1.0f));
			// Exact float comparison is enough: unchanged inputs go through the same arithmetic
			// and give the same bounds.
			const bool same = light.valid && SameHaze(light.haze, haze) &&
							  light.lowestElevation == elevation - halfSpan && light.highestElevation == elevation + halfSpan;
			if (!same && !Tabulate(light, elevation, halfSpan, haze, threads))
				return;
		}
		activeSlot = slot;
	}

	void CachedLightAtmosphere::ForgetLights()
	{
		for (auto &slot : lights)
			for (Light &light : slot)
				light.valid = false;
		activeSlot = -1;
	}

	bool CachedLightAtmosphere::Interpolate(const Light &light, float elevation, float altitudeKm, float4 &result) const
	{
		// Position in entries, 0 to 64. The test below is written so that a NaN elevation fails it
		// as well.
		const float x = (elevation - light.lowestElevation) * light.entriesPerRadian;
		if (!(x >= 0.0f && x <= float(ElevationEntries - 1)))
			return false;
		// Has no range check of its own: GetTransmittanceAt passes only altitudes from the ground
		// to the top of the atmosphere.
		const float y = altitudeKm / atmosphereThicknessKm * float(AltitudeEntries - 1);
		// At the very last entry, x = 64, the index is held at 63 and fx becomes 1, so the
		// square's far entries are still inside the table.
		const int i = math::MinOf(int(x), ElevationEntries - 2), j = math::MinOf(int(y), AltitudeEntries - 2);
		const int at = j * ElevationEntries + i;
		if (!light.smooth[at])
			return false;
		const float fx = x - float(i), fy = y - float(j);
		const float4 *e = light.depth.GetDataPointer() + at;
		// In lanes, which stay in registers: the same blend, so the same bits.
		const FloatLanes v = (Lanes(e[0]) * (1.0f - fx) + Lanes(e[1]) * fx) * (1.0f - fy) +
							 (Lanes(e[ElevationEntries]) * (1.0f - fx) + Lanes(e[ElevationEntries + 1]) * fx) * fy;
		if (!(v[3] > 0.0f))
			result = float4(0.0f, 0.0f, 0.0f, 0.0f);
		else
		{
			// Undoes Tabulate's split: the light is the visible fraction times exp(-depth). The
			// fourth lane is only filler.
			const FloatLanes t = ClampedExpLanes(FloatLanes{-v[0], -v[1], -v[2], 0.0f});
			result = float4(v[3] * t[0], v[3] * t[1], v[3] * t[2], v[3]);
		}
		return true;
	}

	bool CachedLightAtmosphere::InterpolateBelowGround(const Light &light, float elevation, float altitudeKm,
													   const HazeStruct &haze, float4 &result) const
	{
		const float x = (elevation - light.lowestElevation) * light.entriesPerRadian;
		if (!(x >= 0.0f && x <= float(ElevationEntries - 1)))
			return false;
		const int i = math::MinOf(int(x), ElevationEntries - 2);
		if (!light.groundSmooth[i])
			return false;
		const float fx = x - float(i);
		// Depths and visible fraction are blended with one weight, which groundSmooth has allowed
		// for this pair.
		const float4 g = light.ground[i] * (1.0f - fx) + light.ground[i + 1] * fx;
		if (!(g.w > 0.0f))
		{
			result = float4(0.0f, 0.0f, 0.0f, 0.0f);
			return true;
		}
		const float column =
			haze.haze * HazeColumnKm(planetRadiusKm, altitudeKm, elevation, haze.hazeBaseKm, haze.hazeScaleKm);
		// The model lets no depth beyond kDeepest count.
		auto depth = [&](float air, float mie) { return -math::MinOf(air + mie * column, kDeepest); };
		const FloatLanes t =
			ClampedExpLanes(FloatLanes{depth(g.x, haze.mie.x), depth(g.y, haze.mie.y), depth(g.z, haze.mie.z), 0.0f});
		result = float4(g.w * t[0], g.w * t[1], g.w * t[2], g.w);
		return true;
	}

	float4 CachedLightAtmosphere::GetTransmittanceAt(float elevation, float altitudeKm, const HazeStruct &haze)
	{
		// Both lights of a slot are tabulated with the slot's haze.
		if (activeSlot >= 0 && altitudeKm <= atmosphereThicknessKm && SameHaze(lights[activeSlot][0].haze, haze))
		{
			float4 result;
			const bool below = altitudeKm < 0.0f;
			// The caller does not say which light it means. Either table holds the same function
			// of elevation and altitude, so the first that covers the point in a smooth square may
			// answer, even where the sun's and moon's ranges overlap.
			for (const Light &light : lights[activeSlot])
				if (below ? InterpolateBelowGround(light, elevation, altitudeKm, haze, result)
						  : Interpolate(light, elevation, altitudeKm, result))
					return result;
		}
		return AtmosphericScattering::GetTransmittanceAt(elevation, altitudeKm, haze);
	}
}
