/*
 * Checks the sky keyframer, the CPU table generator and the day-splitting and light-table helpers
 * against direct calls to the scattering model. In the keyframer tests, time is set, Update steps
 * a ring of three subdivision records, and FinishTables completes the work before tables are read.
 * Queries then blend ring slots 0 and 1 by the interpolation value, while slot 2 is filled
 * gradually for later use. The generator tests skip the ring and pass parameter records straight
 * in, so that restarts, fill limits, thread counts and background work can be compared cell by
 * cell.
 */
#include "Base/RuntimeError.h"
#include "Sky/CpuSkyGenerator.h"
#include "Sky/HalfFloat.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyLightingMath.h"
#include "Sky/SplitDays.h"
#include "SizedSky.h"
#include "support/StreamCapture.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using namespace vanto::sky;
using vanto::test::kPiF;
using vanto::crossplatform::vec3;
using vanto::test::SmallSky;
namespace sky = vanto::sky;

namespace
{
	// The difference is divided by the larger magnitude, so the order of the arguments does not
	// matter: 2 against 1 gives 0.5 either way. The 1e-12 floor makes two zeros give 0 instead of
	// 0/0.
	float RelativeError(float a, float b)
	{
		return std::fabs(a - b) / std::max(1e-12f, std::max(std::fabs(a), std::fabs(b)));
	}

	// Compares x, y and z; a difference in w goes unnoticed here.
	void ExpectFloat4RelativelyNear(const float4 &e, const float4 &a, float relative)
	{
		EXPECT_LE(RelativeError(e.x, a.x), relative) << e.x << " " << a.x;
		EXPECT_LE(RelativeError(e.y, a.y), relative) << e.y << " " << a.y;
		EXPECT_LE(RelativeError(e.z, a.z), relative) << e.z << " " << a.z;
	}

	// At t = 0 the result is a and at t = 1 it is b, the same weighting the keyframer's queries
	// are expected to use between ring slots 0 and 1.
	vec3 Blend(float t, const vec3 &a, const vec3 &b)
	{
		return (1.0f - t) * a + t * b;
	}
}

// The whole day frame by frame: the ring, its records and light, the
// generator parameters, the progressive third slot and the table queries.
TEST(SkyTables, UpdateLoopOverADay)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	k.SetLatitudeRadians(0.8f);
	k.SetStartDayNumber(172);
	const int cells = 8 * 8 * k.GetNumAltitudes();
	sky::AtmosphericScattering &model = k.GetAtmosphere();
	// The start value lies far from the subdivision numbers of this day, so the first frame
	// already counts as a new subdivision. The two counters record how often the conditional
	// checks below really ran.
	int lastSubdivision = -1000, halfwayChecks = 0, queryChecks = 0;
	// 401 frames at 0.0025 days apart cover times 0 to 1 with both ends included.
	for (int frame = 0; frame <= 400; frame++)
	{
		k.SetTime(0.0025f * float(frame));
		k.Update();
		// Must come before the reads below: brightness factors and table cells can still be in the
		// making after Update, and the progress and lookups checked here are the finished ones.
		k.FinishTables();
		const int ring = k.GetRingPosition(), n = k.GetSubdivisionNumber();
		const float t = k.GetSubdivisionAtTime(k.GetTime()).interpolation;
		ASSERT_EQ(n, k.GetSubdivisionAtTime(k.GetTime()).index);
		for (int slot = 0; slot < 3; slot++)
		{
			// Records stay where they are while the ring position moves, so slot i is found at
			// (ring + i) % 3. With ring = 2, slots 0, 1 and 2 are records 2, 0 and 1.
			const SkySubdivision &r = k.GetSubdivisionRecord((ring + slot) % 3);
			// Ring slot i holds subdivision n + i, stamped and lit for its own time.
			EXPECT_NEAR(float(k.GetSubdivision(n + slot).time), r.keyframe.time, 1e-5f);
			EXPECT_NE(0, r.checksum);
			EXPECT_GT(r.brightnessFactor, 0.0f);
			vec3 sun = model.GetDirectionToSun(k.GetDayNumber(k.GetDaytimeAt(r.keyframe.time)), 0.8f, 0.0f);
			EXPECT_GT(dot(sun, r.directionToSun), 0.99999f);

			SkyGeneratorParameters p;
			AtmosphereTables tables;
			InfraredParameters infrared;
			k.GetSubdivisionTableParameters(p, tables, infrared, slot);
			EXPECT_EQ(r.keyframe.checksum, p.keyframeChecksum);
			// The slot after next is made over the whole subdivision.
			EXPECT_EQ(slot == 2 ? int(float(cells) * t) : cells, p.fillLimit);
			// Sunlight is reduced by the part of the sun's disc that the moon covers and then
			// scaled by the record's brightness factor. Starlight takes the brightness factor
			// alone, so an eclipse leaves it unchanged.
			float visible = sky::CalcSunVisibleFraction(r.directionToSun, model.GetSunRadiusArcMinutes(), r.directionToMoon,
														 model.GetMoonRadiusArcMinutes());
			EXPECT_FLOAT_EQ(25.0f * visible * r.brightnessFactor, p.sunIrradiance.x);
			EXPECT_FLOAT_EQ(1e-5f * r.brightnessFactor, p.starlight.x);
			EXPECT_EQ(r.shadowAltitudeKm, p.shadowAltitudeKm);
			EXPECT_EQ(r.keyframe.SeaLevelTemperatureK, infrared.seaLevelTemperatureK);
			EXPECT_EQ(tables.planetRadiusKm, model.GetPlanetRadiusKm());
			// What the CPU tables hold: all of slots 0 and 1, slot 2 up to its limit.
			EXPECT_EQ(p.fillLimit, k.GetCpuSkyGenerator().GetProgress((ring + slot) % 3));
		}
		EXPECT_TRUE(k.GetCpuSkyGenerator().IsSlotComplete(ring));
		EXPECT_TRUE(k.GetCpuSkyGenerator().IsSlotComplete((ring + 1) % 3));
		// In the second half of a subdivision the third slot must hold at least half its cells but
		// not yet the full number. At t = 0.75, for instance, three quarters of the cells are due.
		if (t >= 0.5f && t < 1.0f)
		{
			EXPECT_FALSE(k.GetCpuSkyGenerator().IsSlotComplete((ring + 2) % 3)) << t;
			EXPECT_GE(k.GetCpuSkyGenerator().GetProgress((ring + 2) % 3), cells / 2);
			halfwayChecks++;
		}
		// The lighting state runs with the ephemeris.
		vec3 truth = model.GetDirectionToSun(k.GetDayNumber(k.GetDaytimeAt(k.GetTime())), 0.8f, 0.0f);
		EXPECT_GT(dot(k.GetDirectionToSun(), truth), 0.9999f) << k.GetTime();

		// Limits the costly comparison with the model's integrals to one frame per stretch of
		// equal subdivision number, taken on a frame that is a multiple of ten.
		if (n != lastSubdivision && frame % 10 == 0)
		{
			lastSubdivision = n;
			queryChecks++;
			const SkySubdivision &r1 = k.GetSubdivisionRecord(ring), &r2 = k.GetSubdivisionRecord((ring + 1) % 3);
			// Sunlight and ambient light against the model's integrals for the two records.
			const vec3 irr = k.GetSunIrradiance();
			// Expected sunlight of one record: the model is run with that record's own sun
			// direction and haze, and brightness and eclipse are multiplied in afterwards.
			// Irradiance is shared by both records.
			auto sunOf = [&](const SkySubdivision &r) {
				float visible = sky::CalcSunVisibleFraction(r.directionToSun, model.GetSunRadiusArcMinutes(), r.directionToMoon,
															 model.GetMoonRadiusArcMinutes());
				return model.GetSunlight(1.0f, irr, r.directionToSun, k.MakeHazeStruct(r.keyframe)) * (r.brightnessFactor * visible);
			};
			// The two records are integrated separately and their results blended. Blending the
			// sun directions or the haze first and integrating once would give a different value.
			vec3 sun = k.GetSunlightAt(k.GetTime(), 1.0f), expected = Blend(t, sunOf(r1), sunOf(r2));
			EXPECT_LE(RelativeError(expected.x, sun.x), 1e-5f);
			EXPECT_LE(RelativeError(expected.z, sun.z), 1e-5f);
			// Ambient light gets the moon's colour times its albedo and both light directions,
			// with overcast as set on the keyframer. Brightness is applied to the sum, so it
			// scales sun, moon and stars alike.
			auto ambientOf = [&](const SkySubdivision &r) {
				return model.GetAmbientLight(k.GetColourWavelengthsNm(), 1.0f, float4(irr.x, irr.y, irr.z, 0.0f),
											 k.GetMoonColour() * k.GetMoonAlbedo(), k.GetStarlightColour(), r.directionToSun,
											 r.directionToMoon, k.MakeHazeStruct(r.keyframe), k.GetOvercast()) *
					   r.brightnessFactor;
			};
			ExpectFloat4RelativelyNear(ambientOf(r1) * (1.0f - t) + ambientOf(r2) * t, k.GetAmbient(1.0f), 1e-5f);

			// Table queries blend the two slots' tables...
			const CpuSkyGenerator &g = k.GetCpuSkyGenerator();
			const float h = 2.0f, e = 0.1f, d = 40.0f;
			// Table coordinates of the query. Distance goes by square root, sqrt(40 / 300) =
			// 0.365, which gives near distances more cells. Elevation goes by its sine: straight
			// up is 0, the horizon 0.5 and straight down 1, so 0.1 radians lands at 0.450.
			float u = std::sqrt(d / 300.0f), v = (1.0f - std::sin(e)) * 0.5f, w = k.GetAltitudeTexCoord(h);
			ExpectFloat4RelativelyNear(g.GetLossTable(ring).Trilinear(u, v, w) * (1.0f - t) + g.GetLossTable((ring + 1) % 3).Trilinear(u, v, w) * t,
							 k.LookupLoss(h, e, d), 1e-6f);
			ExpectFloat4RelativelyNear(g.GetInscatterTable(ring).Trilinear(u, v, w) * (1.0f - t) +
								 g.GetInscatterTable((ring + 1) % 3).Trilinear(u, v, w) * t,
							 k.LookupInscatter(true, h, e, d), 1e-6f);
			ExpectFloat4RelativelyNear(g.GetSkylightTable(ring).Trilinear(u, v, w) * (1.0f - t) +
								 g.GetSkylightTable((ring + 1) % 3).Trilinear(u, v, w) * t,
							 k.LookupSkylight(h, e, d), 1e-6f);
			// ...whose cells are the model's integrals for the slot's sky.
			SkyGeneratorParameters p;
			AtmosphereTables tables;
			InfraredParameters infrared;
			k.GetSubdivisionTableParameters(p, tables, infrared, 0);
			const int i = 5, j = 3, z = 2; // distance, elevation, altitude cell
			// The coordinate mapping run backwards for one cell. Cell 5 of 8 has coordinate 0.625,
			// and 0.625 squared times 300 is 117.19 km. Elevation cell 3 gives asin(1 - 0.75),
			// about 14.5 degrees above the horizon. Altitude uses the same square law over 15 km.
			float cellDistance = std::pow(float(i) / 8.0f, 2.0f) * 300.0f;
			float cellElevation = std::asin(1.0f - 2.0f * float(j) / 8.0f);
			float cellAltitude = std::pow(float(z) / float(k.GetNumAltitudes()), 2.0f) * 15.0f;
			// Cell i sits at coordinate i / size with no half-cell offset, so sampling there
			// returns the stored cell rather than a mix of neighbours.
			float4 lossCell = g.GetLossTable(ring).Trilinear(float(i) / 8.0f, float(j) / 8.0f, float(z) / float(k.GetNumAltitudes()));
			ExpectFloat4RelativelyNear(model.GetLoss(cellAltitude, cellElevation, 0.0f, cellDistance, p.hazeStruct, false, 0, false, 0.0f),
							 lossCell, 1e-5f);
			float4 inscCell = g.GetInscatterTable(ring).Trilinear(float(i) / 8.0f, float(j) / 8.0f, float(z) / float(k.GetNumAltitudes()));
			// The generator's moon irradiance already contains the illumination factor. It is
			// divided out again for the model call below, and a factor of zero gives black instead
			// of a division by zero.
			float phase = model.GetMoonIlluminationFactor(p.directionToMoon, p.directionToSun);
			vec3 moonColour = phase > 0.0f ? p.moonIrradiance / phase : vec3(0.0f, 0.0f, 0.0f);
			// The mean over view azimuths: the sun turned to two azimuths from the view.
			vec3 suns[CpuSkyGenerator::TableAzimuths], moons[CpuSkyGenerator::TableAzimuths];
			CpuSkyGenerator::GetTableLightDirections(p.directionToSun, p.directionToMoon, suns, moons);
			float4 meanInsc(0.0f, 0.0f, 0.0f, 0.0f);
			// Each azimuth contributes an equal share, so the sum is the plain average over the
			// light directions. The table has no azimuth axis, which is why a single view
			// direction cannot be compared with its cell.
			for (int a = 0; a < CpuSkyGenerator::TableAzimuths; a++)
				meanInsc += model.GetInscatter(true, cellAltitude, cellElevation, 0.0f, cellDistance, p.sunIrradiance,
											   moonColour, p.starlight, suns[a], moons[a], p.hazeStruct,
											   k.GetColourWavelengthsNm(), k.GetOvercast(), false, 0) *
							(1.0f / CpuSkyGenerator::TableAzimuths);
			ExpectFloat4RelativelyNear(meanInsc, inscCell, 2e-3f); // the tabulated light's tolerance
			// A loss strictly between 0 and 1 shows that the cell was really computed: an
			// untouched cell would read 0, and a neutral lookup 1.
			EXPECT_LT(lossCell.x, 1.0f);
			EXPECT_GT(lossCell.x, 0.0f);
		}
	}
	// Without these counts the test could pass although the conditional blocks above had never
	// been entered.
	EXPECT_GT(halfwayChecks, 100);
	EXPECT_GT(queryChecks, 5);
}

// Lookups made before the first Update, or after a Reset, must act as if there were no air:
// nothing is lost and no light is added. The second half checks the queries that take a start and
// an end distance.
TEST(SkyTables, LookupsAreNeutralUntilTheRingIsMade)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	auto expectNeutral = [&]() {
		float4 loss = k.LookupLoss(1.0f, 0.2f, 50.0f);
		// Full transmission is 1 in each of the four channels, hence a sum of 4; in-scatter and
		// skylight are neutral at 0.
		EXPECT_EQ(4.0f, loss.x + loss.y + loss.z + loss.w);
		float4 insc = k.GetInscatter(true, 1.0f, 0.2f, 10.0f, 50.0f);
		EXPECT_EQ(0.0f, insc.x + insc.y + insc.z + insc.w);
		float4 skyl = k.GetSkylight(1.0f, 0.2f, 0.0f, 50.0f);
		EXPECT_EQ(0.0f, skyl.x + skyl.y + skyl.z + skyl.w);
	};
	expectNeutral();
	k.Update();
	k.FinishTables();
	float4 loss = k.LookupLoss(1.0f, 0.2f, 50.0f);
	EXPECT_LT(loss.x, 1.0f);
	k.Reset();
	expectNeutral();
	// The ring has to be refilled here, since Reset left it empty and the range queries below need
	// real tables.
	k.Update();
	k.FinishTables();

	// Between two distances.
	float4 a = k.GetLoss(1.0f, 0.2f, 0.0f, 50.0f), b = k.LookupLoss(1.0f, 0.2f, 50.0f);
	EXPECT_EQ(a.x, b.x);
	// The loss between a distance and itself is 1, as no air lies between.
	float4 same = k.GetLoss(1.0f, 0.2f, 50.0f, 50.0f);
	EXPECT_FLOAT_EQ(1.0f, same.y);
	float4 skyl = k.GetInscatter(false, 1.0f, 0.2f, 0.0f, 50.0f), skyl2 = k.LookupSkylight(1.0f, 0.2f, 50.0f);
	EXPECT_EQ(skyl.z, skyl2.z);
	float4 near = k.GetInscatter(true, 1.0f, 0.2f, 0.0f, 10.0f), far = k.GetInscatter(true, 1.0f, 0.2f, 0.0f, 50.0f);
	// In-scatter over a range is the difference of two lookups from the eye: the light gathered up
	// to 50 km less that gathered up to 10 km.
	float4 between = k.GetInscatter(true, 1.0f, 0.2f, 10.0f, 50.0f);
	EXPECT_FLOAT_EQ(far.x - near.x, between.x);

	// Broken ranges still read inside the tables.
	k.SetAltitudeRangeKm(5.0f, 5.0f);
	// Minimum and maximum altitude are both 5 km, so there is no span to divide by. The coordinate
	// has to come out as 0, which keeps the lookup below finite.
	EXPECT_EQ(0.0f, k.GetAltitudeTexCoord(7.0f));
	float4 l = k.LookupLoss(7.0f, 0.2f, 50.0f);
	EXPECT_TRUE(std::isfinite(l.x));
}

// A ring record's brightness factor is worked out in the background with
// the slot's tables, or by the keyframer's own model when a query asks
// first, or on the updating thread where the tables are made there: the
// same value every way, through ring steps, a jump and a reset.
TEST(SkyTables, BrightnessIsTheSameWhereverItIsWorkedOut)
{
	SmallSky background, asked;
	sky::AtmosphericScattering external;
	// Being handed an external model, this keyframer makes its tables and factors on the updating
	// thread, so its results are final as soon as Update returns.
	SkyKeyframer direct(nullptr, &external, 8, 8, 300.0f);
	for (SkyKeyframer *k : {&background.k, &asked.k, &direct})
		k->SetLatitudeRadians(0.8f);
	std::vector<float> seen;
	// A negative time stands for a reset; 0.5 for a frame nobody looks at
	// (the jump after it refills records whose factors are still pending).
	const float times[] = {0.30f, 0.31f, 0.36f, 0.42f, 0.5f, 0.90f, -1.0f, 0.90f, 0.96f};
	for (float time : times)
	{
		float factors[3][3];
		// Counts the keyframers that stored factors for this time. It stays 0 for the reset and
		// for 0.5, where the loop continues early, and the comparison further down runs only when
		// it has reached 3.
		int n = 0;
		for (SkyKeyframer *k : {&background.k, &asked.k, &direct})
		{
			if (time < 0.0f)
				k->Reset();
			else
				k->SetTime(time);
			if (time < 0.0f || time == 0.5f)
			{
				if (time == 0.5f)
					k->Update();
				continue;
			}
			k->Update();
			// Asked for while the background works a factor out: no cells, or the cells' final light.
			SkyGeneratorParameters early[3], late;
			AtmosphereTables tables;
			InfraredParameters infrared;
			for (int slot = 0; slot < 3; slot++)
				k->GetSubdivisionTableParameters(early[slot], tables, infrared, slot);
			// The second keyframer is left unfinished on purpose, so that the queries below may
			// come before its background work has ended and have to supply the factor themselves.
			if (k != &asked.k)
				k->FinishTables();
			for (int slot = 0; slot < 3; slot++)
			{
				factors[n][slot] = k->GetSubdivisionBrightness(slot);
				k->GetSubdivisionTableParameters(late, tables, infrared, slot);
				// A limit above 0 promises that the light handed out with it is final, because
				// cells may be made from it at once. With a limit of 0 the light may still change,
				// so nothing is compared, except for the direct keyframer, which must be right at
				// once.
				if (early[slot].fillLimit != 0 || k == &direct)
				{
					EXPECT_EQ(late.fillLimit, early[slot].fillLimit);
					EXPECT_EQ(late.sunIrradiance.x, early[slot].sunIrradiance.x);
				}
			}
			// Ends the second keyframer's outstanding work before the next time is set; the other
			// keyframers have finished already.
			k->FinishTables();
			n++;
		}
		for (int slot = 0; n == 3 && slot < 3; slot++)
		{
			EXPECT_GT(factors[0][slot], 0.0f);
			EXPECT_EQ(factors[0][slot], factors[1][slot]) << time << " slot " << slot;
			EXPECT_EQ(factors[0][slot], factors[2][slot]) << time << " slot " << slot;
			// The value a query returns must also be the one stored in the ring record.
			EXPECT_EQ(factors[0][slot], background.k.GetSubdivisionRecord((background.k.GetRingPosition() + slot) % 3).brightnessFactor);
			seen.push_back(factors[0][slot]);
		}
	}
	// The equalities above would hold for a constant factor too. Requiring the largest to exceed
	// the smallest by half proves that the factor changes over the day.
	std::sort(seen.begin(), seen.end());
	EXPECT_LT(seen.front() * 1.5f, seen.back());
}

// Covers the altitude mapping and the keyframer queries that should return exactly what the model
// returns for the interpolated keyframe.
TEST(SkyTables, AltitudeCoordinatesAndForwardedQueries)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	struct
	{
		// The coordinate is the square root of the share of the 15 km range: 3.75 / 15 = 0.25
		// gives 0.5. Altitudes above or below the range are held to 1 or 0, and NaN becomes 0.
		float h, w;
	} cases[] = {{0.0f, 0.0f}, {3.75f, 0.5f}, {15.0f, 1.0f}, {40.0f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}};
	for (auto c : cases)
		EXPECT_FLOAT_EQ(c.w, k.GetAltitudeTexCoord(c.h)) << c.h;
	k.Update();
	EXPECT_FLOAT_EQ(288.15f, k.GetTemperatureK(0.0f));
	// The lower atmosphere cools by 6.5 K per kilometre from 288.15 K at sea level, as in the
	// standard atmosphere.
	EXPECT_NEAR(288.15f - 6.5f, k.GetTemperatureK(1.0f), 0.05f);
	const sky::SkyKeyframe &ik = k.GetInterpolatedSkyKeyframe();
	float4 ratio = k.GetMieRayleighRatio();
	EXPECT_FLOAT_EQ(ik.Mie.x / k.GetRayleigh().x, ratio.x);
	float vis = k.GetVisibilityKm(0.0f);
	EXPECT_GT(vis, 0.0f);
	// The direct call uses a haze struct built from the interpolated keyframe. Exact equality
	// holds only if the keyframer builds the same struct before it passes the query on.
	EXPECT_EQ(k.GetAtmosphere().GetHazeForVisibility(0.0f, 20.0f, k.MakeHazeStruct(ik)), k.GetHazeForVisibility(0.0f, 20.0f));
	EXPECT_EQ(k.GetAtmosphere().GetHorizonElevation(2.0f), k.GetHorizonElevation(2.0f));
	EXPECT_EQ(k.GetAtmosphere().GetDistanceToSpace(0.1f, 1.0f), k.GetDistanceToSpace(0.1f, 1.0f));
	EXPECT_GT(k.CalcVisibilityForKeyframe(0, 0.0f), 0.0f);
	EXPECT_EQ(k.GetInterpolatedSkyKeyframe().HazeEccentricity, k.GetHazeEccentricity());
	vanto::crossplatform::uint3 size = k.GetTableSize();
	EXPECT_EQ(8u, size.x);
	EXPECT_EQ(8u, size.y);
	EXPECT_EQ(uint32_t(k.GetNumAltitudes()), size.z);
}

TEST(SkyTables, GeneratorParametersOfAKeyframe)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	k.Update();
	const sky::SkyKeyframe &kf = *k.GetSkyKeyframe(3);
	const int cells = 8 * 8 * k.GetNumAltitudes();
	struct
	{
		// The fraction of a slot to fill becomes a cell count. Fractions above 1 are held to the
		// full table, and negative ones and NaN give 0, so the limit cannot leave the range 0 to
		// cells.
		float fraction;
		int limit;
	} cases[] = {{0.0f, 0}, {0.25f, cells / 4}, {0.5f, cells / 2}, {1.0f, cells}, {2.0f, cells}, {-1.0f, 0}, {NAN, 0}};
	for (auto c : cases)
	{
		SkyGeneratorParameters p;
		AtmosphereTables tables;
		InfraredParameters infrared;
		k.FillGeneratorParameters(p, tables, infrared, kf, c.fraction);
		EXPECT_EQ(c.limit, p.fillLimit) << c.fraction;
		EXPECT_EQ(kf.checksum, p.keyframeChecksum);
		// Z points up, so the vertical part of the unit sun direction is the sine of the
		// elevation.
		EXPECT_FLOAT_EQ(std::sin(kf.SunElevation), p.directionToSun.z);
		EXPECT_FLOAT_EQ(0.05f * 0.06f, p.ozone.x);
		// The sun's apparent radius is about 16 arc minutes, or 0.00465 radians; a fifth either
		// way is accepted.
		EXPECT_NEAR(16.0f * kPiF / 180.0f / 60.0f, p.sunRadiusRadians, 0.2f * p.sunRadiusRadians);
		EXPECT_NE(nullptr, tables.densityTable);
		EXPECT_NE(nullptr, tables.lightPathTable);
		EXPECT_NE(nullptr, tables.blackBodyTable);
		EXPECT_EQ(k.GetEmissivity(), infrared.emissivity);
	}
	// With BrightnessPower 1 every slot's brightness is 1.
	k.SetBrightnessPower(1.0f);
	// Empties the ring so that the next Update works out its factors under the new power instead
	// of keeping those made before.
	k.Reset();
	k.Update();
	for (int slot = 0; slot < 3; slot++)
		EXPECT_EQ(1.0f, k.GetSubdivisionBrightness(slot));
	EXPECT_GT(k.GetKeyframeLightLevel(0), 0.0f);
}

// A record built by hand holds no stale bytes: a NaN left in one made it
// unequal to itself, so a generator restarted its slot on every frame.
TEST(SkyTables, AGeneratorRecordBuiltByHandHoldsNoStaleBytes)
{
	// The loop below steps through the record in four-byte words; a size that is a multiple of
	// four keeps the last read inside the buffer.
	static_assert(sizeof(SkyGeneratorParameters) % 4 == 0);
	alignas(SkyGeneratorParameters) unsigned char bytes[sizeof(SkyGeneratorParameters)];
	std::memset(bytes, 0xff, sizeof bytes); // NaN as a float, -1 as an integer
	// Written without parentheses so that this is default initialisation. An empty pair could zero
	// the storage first and hide a member that has no initialiser of its own.
	new (bytes) SkyGeneratorParameters;
	for (size_t at = 0; at < sizeof bytes; at += 4)
	{
		uint32_t word = 0;
		std::memcpy(&word, bytes + at, 4);
		// A word still at 0xffffffff was not written by the constructor. That catches a four-byte
		// gap of padding as well as a forgotten member.
		EXPECT_NE(word, 0xffffffffu) << "byte " << at;
	}
}

// Days are rounded down, not towards zero, so the time of day is never negative: -0.25 is day -1
// at 18:00. One 64th of a day is 22.5 minutes, which turns 18:00 into 18:22:30. NaN gives zero in
// each part.
TEST(SkyTables, SplitDays)
{
	struct
	{
		double days;
		int day, hour, minute, second;
	} cases[] = {{1.75, 1, 18, 0, 0}, {-0.25, -1, 18, 0, 0}, {-1.0, -1, 0, 0, 0}, {0.75 + 1.0 / 64.0, 0, 18, 22, 30}, {NAN, 0, 0, 0, 0}};
	for (auto c : cases)
	{
		sky::DayParts p = sky::SplitDays(c.days);
		EXPECT_EQ(c.day, p.day) << c.days;
		EXPECT_EQ(c.hour, p.hour) << c.days;
		EXPECT_EQ(c.minute, p.minute) << c.days;
		EXPECT_EQ(c.second, p.second) << c.days;
	}
}

// Follows one slot of 4 x 4 x 2 = 32 cells through a partial fill, completion, a restart and a
// reset. The keyframe checksum tells the generator whether to continue a slot or to begin it
// again.
TEST(CpuSkyGenerator, SlotsRestartForANewKeyframeAndFillUpToTheLimit)
{
	sky::AtmosphericScattering model(nullptr);
	CpuSkyGenerator g(nullptr);
	SkyGeneratorParameters p;
	p.numDistances = 4;
	p.numElevations = 4;
	p.numAltitudes = 2;
	p.minAltitudeKm = 0.0f;
	p.maxAltitudeKm = 10.0f;
	p.maxDistanceKm = 100.0f;
	p.sunIrradiance = float4(25.0f, 25.0f, 25.0f, 0.0f);
	p.starlight = float4(1e-5f, 1e-5f, 1e-5f, 0.0f);
	p.directionToSun = vec3(0.0f, 0.6f, 0.8f);
	p.keyframeChecksum = 7;
	p.fillLimit = 10;
	AtmosphereTables tables;
	InfraredParameters infrared;
	const float4 wavelengths(630.0f, 540.0f, 450.0f, 0.0f);
	g.MakeSkyTables(nullptr, wavelengths, 1, &model, p, tables, infrared);
	EXPECT_EQ(10, g.GetProgress(1));
	EXPECT_FALSE(g.IsSlotComplete(1));
	// Cells are made in storage order, so a limit of 10 fills indices 0 to 9 and leaves index 10
	// at zero.
	EXPECT_EQ(0.0f, g.GetLossTable(1).GetDataPointer()[10].x);
	EXPECT_GT(g.GetLossTable(1).GetDataPointer()[9].x, 0.0f);
	p.fillLimit = 1000; // more than the table holds
	g.MakeSkyTables(nullptr, wavelengths, 1, &model, p, tables, infrared);
	EXPECT_EQ(32, g.GetProgress(1));
	EXPECT_TRUE(g.IsSlotComplete(1));
	// The new checksum restarts the full slot: progress drops from 32 to 3, which continuing could
	// not do.
	p.keyframeChecksum = 8;
	p.fillLimit = 3;
	g.MakeSkyTables(nullptr, wavelengths, 1, &model, p, tables, infrared);
	EXPECT_EQ(3, g.GetProgress(1));
	EXPECT_EQ(8, g.GetSlotChecksum(1));
	g.ResetProgress();
	EXPECT_EQ(0, g.GetProgress(1));
	EXPECT_EQ(0, g.GetSlotChecksum(1));
	// Ring slots are 0 to 2. A call for slot 3 is reported on the error stream, captured here, and
	// does not throw.
	vanto::test::StreamCapture err(std::cerr);
	g.MakeSkyTables(nullptr, wavelengths, 3, &model, p, tables, infrared);
	EXPECT_NE(std::string::npos, err.str().find("not a ring slot"));
	EXPECT_TRUE(g.CanPerformGpuGeneration());
}

// The last argument is the texel size in bytes and selects the format: 16 for four floats, 6 for
// three halves, 4 for four bytes. The two before it are the first entry and the number of entries,
// where 0 means up to the table's end.
TEST(CpuSkyGenerator, LightTableTexels)
{
	sky::AtmosphericScattering model(nullptr);
	CpuSkyGenerator g(nullptr);
	g.SetLightTableSize(4);
	const float altitudes[4] = {0.0f, 1.0f, 5.0f, 20.0f};
	const vec3 irradiance(1.0f, 1.0f, 1.0f), toSun(0.0f, 0.6f, 0.8f);
	sky::HazeStruct haze;
	haze.rayleigh = float4(0.0058f, 0.0135f, 0.0331f, 0.0f);
	std::vector<float> floats(16, -1.0f);
	// Ten bytes match no texel format, so the call throws, and it does so before writing: the -1
	// put there beforehand is still in place.
	EXPECT_THROW(g.FillLightTable(&model, altitudes, floats.data(), 0, 1.0f, irradiance, toSun, haze, 0, 0, 10),
				 vanto::base::RuntimeError);
	EXPECT_EQ(-1.0f, floats[0]);
	// Floats, four channels, from entry 1 on, red and blue swapped.
	ASSERT_TRUE(g.FillLightTable(&model, altitudes, floats.data(), 1, 0.5f, irradiance, toSun, haze, 1, 0, 16));
	EXPECT_EQ(-1.0f, floats[0]);
	for (int e = 1; e < 4; e++)
	{
		vec3 c = model.GetSunlight(altitudes[e], irradiance, toSun, haze) * 0.5f;
		EXPECT_FLOAT_EQ(c.z, floats[4 * e + 0]);
		EXPECT_FLOAT_EQ(c.y, floats[4 * e + 1]);
		EXPECT_FLOAT_EQ(c.x, floats[4 * e + 2]);
		EXPECT_EQ(0.0f, floats[4 * e + 3]);
	}
	// Halves, three channels, count cut at the table's end.
	std::vector<uint16_t> halves(12, 0xffff);
	// Ten entries are asked for from entry 2 of 4, so just entries 2 and 3 are written. Three
	// halves per entry put them at indices 6 to 11, and index 5 keeps its old value.
	ASSERT_TRUE(g.FillLightTable(&model, altitudes, halves.data(), 0, 1.0f, irradiance, toSun, haze, 2, 10, 6));
	EXPECT_EQ(0xffff, halves[5]);
	vec3 c = model.GetSunlight(altitudes[3], irradiance, toSun, haze);
	EXPECT_EQ(sky::FloatToHalf(c.x), halves[9]);
	EXPECT_EQ(sky::FloatToHalf(c.z), halves[11]);
	// Bytes: out-of-range values are held to 0..255.
	std::vector<uint8_t> bytes(16, 7);
	// One entry is requested at a scale of 1000, which pushes red past 255. The fourth channel is
	// written as 0, and the 7 after it shows that the count was respected.
	ASSERT_TRUE(g.FillLightTable(&model, altitudes, bytes.data(), 0, 1000.0f, irradiance, toSun, haze, 0, 1, 4));
	EXPECT_EQ(255, bytes[0]);
	EXPECT_EQ(0, bytes[3]);
	EXPECT_EQ(7, bytes[4]);
	// Past the end nothing is written.
	EXPECT_TRUE(g.FillLightTable(&model, altitudes, bytes.data(), 0, 1.0f, irradiance, toSun, haze, 4, 0, 4));
	EXPECT_EQ(7, bytes[4]);
}

namespace
{
	// One slot's parameters from a keyframer at a time of day with the sun up.
	SkyGeneratorParameters SlotParameters(SkyKeyframer &k, int keyframeChecksum)
	{
		k.SetLatitudeRadians(0.8f);
		k.SetTime(0.4f);
		k.Update();
		// The brightness factor has to be final before the parameters are read, or they could come
		// back with no cells to fill.
		k.FinishTables();
		SkyGeneratorParameters p;
		AtmosphereTables tables;
		InfraredParameters infrared;
		k.GetSubdivisionTableParameters(p, tables, infrared, 0);
		// Replaces the keyframe's own checksum, so a caller decides which records a generator
		// takes for the same keyframe.
		p.keyframeChecksum = keyframeChecksum;
		return p;
	}

	// Compares raw bytes, so even the sign of a zero counts. Empty tables are refused, since two
	// of them would otherwise pass as equal.
	bool SameCells(const sky::Texture3D4 &a, const sky::Texture3D4 &b)
	{
		return a.GetNumValues() == b.GetNumValues() && a.GetNumValues() > 0 &&
			   std::memcmp(a.GetDataPointer(), b.GetDataPointer(), sizeof(float4) * size_t(a.GetNumValues())) == 0;
	}

	void ExpectSameTables(const CpuSkyGenerator &a, int slotA, const CpuSkyGenerator &b, int slotB)
	{
		EXPECT_TRUE(SameCells(a.GetLossTable(slotA), b.GetLossTable(slotB)));
		EXPECT_TRUE(SameCells(a.GetInscatterTable(slotA), b.GetInscatterTable(slotB)));
		EXPECT_TRUE(SameCells(a.GetSkylightTable(slotA), b.GetSkylightTable(slotB)));
	}
}

// Cells are made on several threads, directly or in the background with the
// generator's own model: each way gives the same tables bit for bit whatever
// the number of threads and however the frames split the work.
TEST(CpuSkyGenerator, TablesAreTheSameForAnyNumberOfThreads)
{
	SkyKeyframer k(nullptr, nullptr, 16, 12, 300.0f);
	SkyGeneratorParameters p = SlotParameters(k, 11);
	p.fillLimit = 16 * 12 * k.GetNumAltitudes();
	AtmosphereTables tables;
	InfraredParameters infrared;
	CpuSkyGenerator first(nullptr);
	first.SetTableThreads(1);
	first.MakeSkyTables(nullptr, k.GetColourWavelengthsNm(), 0, &k.GetAtmosphere(), p, tables, infrared);
	// Slot 0 holds directly made tables and slot 1 background ones. Both are kept as references,
	// because the background path reads tabulated light and need not match the direct path bit for
	// bit.
	first.QueueSkyTables(k.GetColourWavelengthsNm(), 1, k.GetAtmosphere(), p);
	first.FinishTables();
	ASSERT_TRUE(first.IsSlotComplete(0));
	ASSERT_TRUE(first.IsSlotComplete(1));
	for (int threads : {2, 8})
	{
		CpuSkyGenerator direct(nullptr), background(nullptr);
		direct.SetTableThreads(threads);
		background.SetTableThreads(threads);
		direct.MakeSkyTables(nullptr, k.GetColourWavelengthsNm(), 1, &k.GetAtmosphere(), p, tables, infrared);
		// In pieces, as frames hand them over.
		for (int limit : {5, 100, 101, p.fillLimit})
		{
			// The checksum stays the same while the limit grows, so each call continues the slot.
			// The step from 100 to 101 hands over a single cell.
			SkyGeneratorParameters q = p;
			q.fillLimit = limit;
			background.QueueSkyTables(k.GetColourWavelengthsNm(), 2, k.GetAtmosphere(), q);
		}
		background.FinishTables();
		ASSERT_TRUE(direct.IsSlotComplete(1));
		ASSERT_TRUE(background.IsSlotComplete(2));
		ExpectSameTables(first, 0, direct, 1);
		ExpectSameTables(first, 1, background, 2);
	}
}

// The background model tabulates the light of each slot by altitude: its
// tables stay within 0.2% of the direct integrals (or 1e-5 of the table's
// largest value, for cells near zero) for a high sun, a low sun, twilight and night.
TEST(CpuSkyGenerator, TabulatedLightMatchesTheDirectIntegrals)
{
	SkyKeyframer k(nullptr, nullptr, 16, 16, 300.0f);
	AtmosphereTables tables;
	InfraredParameters infrared;
	const float relative = 2e-3f, absolute = 1e-5f;
	for (float elevationDegrees : {60.0f, 3.0f, -3.0f, -30.0f})
	{
		SkyGeneratorParameters p = SlotParameters(k, 31);
		const float e = elevationDegrees * kPiF / 180.0f;
		// The horizontal part (0.3, 0.9539392) has length 1, so scaling it by cos(e) and using
		// sin(e) for the height keeps the direction a unit vector at each elevation.
		p.directionToSun = vec3(0.3f * std::cos(e), 0.95393920f * std::cos(e), std::sin(e));
		p.directionToMoon = vec3(-0.6f, 0.0f, 0.8f);
		p.fillLimit = 16 * 16 * k.GetNumAltitudes();
		CpuSkyGenerator direct(nullptr), background(nullptr);
		direct.MakeSkyTables(nullptr, k.GetColourWavelengthsNm(), 0, &k.GetAtmosphere(), p, tables, infrared);
		background.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), p);
		background.FinishTables();
		for (int table = 0; table < 3; table++)
		{
			auto pick = [&](const CpuSkyGenerator &g) -> const sky::Texture3D4 & {
				return table == 0 ? g.GetLossTable(0) : table == 1 ? g.GetInscatterTable(0) : g.GetSkylightTable(0);
			};
			const sky::Texture3D4 &a = pick(direct), &b = pick(background);
			ASSERT_EQ(a.GetNumValues(), b.GetNumValues());
			// Each table is walked as a flat run of floats, four per cell, so the w channel is
			// compared too.
			const float *x = &a.GetDataPointer()->x, *y = &b.GetDataPointer()->x;
			const int n = 4 * a.GetNumValues();
			float largest = 0.0f, worst = 0.0f;
			for (int i = 0; i < n; i++)
				largest = std::max(largest, std::fabs(x[i]));
			// Differences up to 1e-5 of the table's largest value are passed over, because a tiny
			// error on a cell near zero would be a huge relative one.
			for (int i = 0; i < n; i++)
				if (std::fabs(x[i] - y[i]) > absolute * largest)
					worst = std::max(worst, RelativeError(x[i], y[i]));
			EXPECT_LE(worst, relative) << "table " << table << ", sun at " << elevationDegrees << " degrees";
		}
	}
}

// A slot restarted (new keyframe or size) while its cells are being made
// drops the old work: what it ends with is the new keyframe's tables.
TEST(CpuSkyGenerator, RestartWhileBeingMadeLeavesOnlyTheNewTables)
{
	SkyKeyframer k(nullptr, nullptr, 16, 16, 300.0f);
	SkyGeneratorParameters p = SlotParameters(k, 21);
	// The second record differs in checksum and sun direction, so cells left over from the first
	// would show up in the comparison.
	SkyGeneratorParameters q = p;
	q.keyframeChecksum = 22;
	q.directionToSun = vec3(0.0f, 0.96f, 0.28f);
	q.fillLimit = p.fillLimit = 16 * 16 * k.GetNumAltitudes();
	AtmosphereTables tables;
	InfraredParameters infrared;
	CpuSkyGenerator expected(nullptr), g(nullptr);
	// The reference tables are made in a generator that never saw the first record.
	expected.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), q);
	expected.FinishTables();

	g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), p);
	g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), q);
	// Progress counts the cells handed over, so it reads the full limit before FinishTables has
	// been called.
	EXPECT_EQ(q.fillLimit, g.GetProgress(0));
	g.FinishTables();
	ASSERT_TRUE(g.IsSlotComplete(0));
	ExpectSameTables(expected, 0, g, 0);

	// Smaller tables replace larger ones the same way.
	SkyGeneratorParameters small = q;
	small.numDistances = 8;
	small.keyframeChecksum = 23;
	small.fillLimit = 8 * 16 * k.GetNumAltitudes();
	// Starts the larger tables once more, so the smaller request arrives with their work already
	// queued.
	g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), p);
	g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), small);
	g.FinishTables();
	expected.QueueSkyTables(k.GetColourWavelengthsNm(), 1, k.GetAtmosphere(), small);
	expected.FinishTables();
	ASSERT_TRUE(g.IsSlotComplete(0));
	EXPECT_EQ(8, g.GetLossTable(0).GetWidth());
	ExpectSameTables(expected, 1, g, 0);
}
