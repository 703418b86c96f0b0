#include "Sky/AtmosphericScattering.h"
#include "support/AtmosphereFixture.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace vanto::sky;
using namespace vanto::test;
using vanto::crossplatform::vec3;

namespace
{
	struct ScatteringIntegrals : ::testing::Test
	{
		AtmosphericScattering model;
		HazeStruct haze = Hazy();
		float4 irradiance{1.6f, 1.86f, 2.09f, 0.0f};
		float4 wavelengths{630.0f, 540.0f, 450.0f, 0.0f};
		float4 noAmbient{0.0f, 0.0f, 0.0f, 0.0f};
		vec3 moonColour{0.1f, 0.1f, 0.1f};
		vec3 sun = Direction(2.0, 0.4);
		vec3 moon = Direction(5.0, 0.3);
		vec3 noOvercast{0.0f, 0.0f, 1.0f};

		float4 Inscatter(float altitudeKm, float elevation, float startKm, float endKm, int steps = 0,
						 const vec3 &sunDirection = vec3(), const vec3 *overcast = nullptr)
		{
			const vec3 s = sunDirection.x || sunDirection.y || sunDirection.z ? sunDirection : sun;
			return model.GetInscatter(true, altitudeKm, elevation, startKm, endKm, irradiance, moonColour, noAmbient,
									  s, moon, haze, wavelengths, overcast ? *overcast : noOvercast, false, steps);
		}
		float4 Skylight(float altitudeKm, float elevation, float startKm, float endKm, const float4 &ambient)
		{
			return model.GetSkylight(altitudeKm, elevation, startKm, endKm, irradiance, moonColour, ambient, sun,
									 moon, haze, wavelengths, noOvercast, false, 0);
		}
		float4 Emission(float altitudeKm, float elevation, float startKm, float endKm, float emissivity,
						const float4 &w)
		{
			return model.GetBlackBodyEmission(altitudeKm, elevation, startKm, endKm, irradiance, moonColour,
											  noAmbient, sun, moon, haze, w, false, 0, emissivity);
		}
	};

	void ExpectFloat4(const float4 &v, float x, float y, float z, float w)
	{
		EXPECT_FLOAT_EQ(v.x, x);
		EXPECT_FLOAT_EQ(v.y, y);
		EXPECT_FLOAT_EQ(v.z, z);
		EXPECT_FLOAT_EQ(v.w, w);
	}
}

TEST_F(ScatteringIntegrals, EmptyAndReversedSegments)
{
	for (int steps : {0, 1, 5})
	{
		ExpectFloat4(model.GetLoss(1.0f, 0.2f, 10.0f, 10.0f, haze, true, steps, false, 0.0f), 1, 1, 1, 1);
		ExpectFloat4(model.GetLoss(1.0f, 0.2f, 10.0f, 5.0f, haze, true, steps, false, 0.0f), 1, 1, 1, 1);
		ExpectFloat4(Inscatter(1.0f, 0.2f, 10.0f, 10.0f, steps), 0, 0, 0, 0);
		ExpectFloat4(Inscatter(1.0f, 0.2f, 10.0f, 5.0f, steps), 0, 0, 0, 0);
	}
	// A segment wholly beyond the top of the atmosphere.
	ExpectFloat4(model.GetLoss(1.0f, 1.5f, 100.0f, 200.0f, haze, false, 0, false, 0.0f), 1, 1, 1, 1);
	ExpectFloat4(Inscatter(1.0f, 1.5f, 100.0f, 200.0f), 0, 0, 0, 0);
}

TEST_F(ScatteringIntegrals, LossMatchesIndependentIntegration)
{
	HazeStruct clear = ClearAir();
	struct Case
	{
		float altitudeKm, elevation, endKm;
	};
	for (const Case &c : {Case{0.0f, 0.0f, 50.0f}, Case{2.0f, 0.3f, 30.0f}, Case{10.0f, -0.1f, 40.0f}})
	{
		const float4 loss = model.GetLoss(c.altitudeKm, c.elevation, 0.0f, c.endKm, clear, false, 0, false, 0.0f);
		const double column = ReferenceAirColumnKm(6378.0, c.altitudeKm, c.elevation, c.endKm);
		EXPECT_NEAR(std::log(loss.x), -clear.rayleigh.x * column, 0.03 * clear.rayleigh.x * column) << c.altitudeKm;
		EXPECT_NEAR(std::log(loss.z), -clear.rayleigh.z * column, 0.03 * clear.rayleigh.z * column) << c.altitudeKm;
		EXPECT_FLOAT_EQ(loss.w, (loss.x + loss.y + loss.z) / 3.0f);
		EXPECT_GT(loss.x, loss.z);
	}
}

TEST_F(ScatteringIntegrals, LossBetweenPointsIsReciprocal)
{
	// Up and down the same vertical path.
	const float4 low(3.0f, -2.0f, 0.5f, 0.0f), high(3.0f, -2.0f, 6.0f, 0.0f);
	const float4 up = model.GetLossBetweenPoints(low, high, haze, false, 400);
	const float4 down = model.GetLossBetweenPoints(high, low, haze, false, 400);
	EXPECT_NEAR(up.x, down.x, 1e-4f);
	EXPECT_NEAR(up.z, down.z, 1e-4f);
	EXPECT_LT(up.z, 1.0f);
	// A slanted pair is a view ray with the points' distance and elevation.
	const float4 a(0.0f, 0.0f, 0.5f, 0.0f), b(30.0f, 10.0f, 3.0f, 0.0f);
	const float distance = std::sqrt(30.0f * 30.0f + 10.0f * 10.0f + 2.5f * 2.5f);
	const float4 ray = model.GetLoss(0.5f, std::atan2(2.5f, std::sqrt(1000.0f)), 0.0f, distance, haze, false, 40,
									 false, 0.0f);
	EXPECT_FLOAT_EQ(model.GetLossBetweenPoints(a, b, haze, false, 40).y, ray.y);
}

TEST_F(ScatteringIntegrals, FadeBelowGroundAndExtraAbsorption)
{
	HazeStruct vacuum = ClearAir();
	vacuum.rayleigh = float4(0.0f, 0.0f, 0.0f, 0.0f);
	vacuum.mie = vacuum.rayleigh;
	const float down = -float(kPi / 2);
	// One sample at the middle of the segment: 0.5 km and 1.5 km below ground.
	ExpectFloat4(model.GetLoss(0.0f, down, 0.0f, 1.0f, vacuum, true, 1, false, 0.0f), 0.5f, 0.5f, 0.5f, 0.5f);
	ExpectFloat4(model.GetLoss(0.0f, down, 0.0f, 3.0f, vacuum, true, 1, false, 0.0f), 0, 0, 0, 0);
	ExpectFloat4(model.GetLoss(0.0f, down, 0.0f, 3.0f, vacuum, false, 1, false, 0.0f), 1, 1, 1, 1);
	// Extra absorption scales with the air density at the sample: 1 at the ground.
	const float4 absorbed = model.GetLoss(0.0f, 0.0f, 0.0f, 0.01f, vacuum, false, 1, true, 20.0f);
	EXPECT_NEAR(absorbed.x, std::exp(-20.0f * 0.01f), 1e-4f);
}

TEST_F(ScatteringIntegrals, InscatterGrowsFromNothingAndCarriesItsMiePart)
{
	const float4 near = Inscatter(0.0f, 0.1f, 0.0f, 1.0f);
	const float4 far = Inscatter(0.0f, 0.1f, 0.0f, 50.0f);
	EXPECT_GT(near.x, 0.0f);
	EXPECT_GT(far.x, near.x);
	EXPECT_GT(far.z, far.x); // blue sky
	// w is the Mie part of red: some of it in haze, none without.
	EXPECT_GT(near.w, 0.0f);
	EXPECT_LT(far.w, far.x);
	EXPECT_GT(far.w, near.w);
	// The skylight's w is the Mie part of blue of the same light.
	const float mieBlue = Skylight(0.0f, 0.1f, 0.0f, 50.0f, noAmbient).w;
	EXPECT_GT(mieBlue, 0.0f);
	EXPECT_LT(mieBlue, far.z);
	haze.haze = 0.0f;
	EXPECT_EQ(Inscatter(0.0f, 0.1f, 0.0f, 50.0f).w, 0.0f);
	EXPECT_EQ(Skylight(0.0f, 0.1f, 0.0f, 50.0f, noAmbient).w, 0.0f);
	EXPECT_EQ(Emission(0.0f, 0.1f, 0.0f, 50.0f, 0.5f, float4(10000.0f, 11000.0f, 12000.0f, 0.0f)).w, 0.0f);
	// Shorter segments converge on zero.
	EXPECT_LT(Inscatter(0.0f, 0.1f, 0.0f, 0.001f).x, near.x * 0.01f);
}

TEST_F(ScatteringIntegrals, MieMultiplierWeighsBothPhaseFunctions)
{
	// A third of red scattered by haze: its phase is a third Henyey-Greenstein.
	const float4 insc(3.0f, 2.0f, 1.0f, 1.0f);
	const float m = AtmosphericScattering::GetMieMultiplier(insc, haze);
	const float c = 0.8f;
	const float expected = (HenyeyGreenstein(haze.hazeEccentricity, c) + 2.0f * 0.0596831f * (1.0f + c * c)) / 3.0f;
	EXPECT_NEAR(model.GetPhaseRatio(c, m, haze).x, expected, 1e-5f * expected);
	EXPECT_EQ(AtmosphericScattering::GetMieMultiplier(float4(3.0f, 2.0f, 1.0f, 0.0f), haze), 0.0f);
}

TEST_F(ScatteringIntegrals, EachSampleSeesTheSunOverItsOwnHorizon)
{
	// Mirror images about the view's vertical plane see the same sky.
	for (double azimuth : {0.3, 1.9, 4.4})
	{
		const float4 a = Inscatter(1.0f, 0.2f, 0.0f, 20.0f, 0, Direction(azimuth, 0.4));
		const float4 b = Inscatter(1.0f, 0.2f, 0.0f, 20.0f, 0, Direction(-azimuth, 0.4));
		EXPECT_NEAR(a.x, b.x, 1e-5f * a.x);
		EXPECT_NEAR(a.z, b.z, 1e-5f * a.z);
	}
	// With the sun just set, the air far off toward it is still lit and the
	// air far off away from it is not; skylight follows.
	moonColour = vec3(0.0f, 0.0f, 0.0f);
	const float set = -float(2.0 * kPi / 180.0);
	const float4 toward = Inscatter(0.0f, 0.02f, 0.0f, 300.0f, 0, Direction(0.0, set));
	const float4 away = Inscatter(0.0f, 0.02f, 0.0f, 300.0f, 0, Direction(kPi, set));
	EXPECT_GT(toward.x, 10.0f * away.x);
	const float4 skyToward = model.GetSkylight(0.0f, 0.02f, 0.0f, 300.0f, irradiance, moonColour, noAmbient,
											   Direction(0.0, set), moon, haze, wavelengths, noOvercast, false, 0);
	const float4 skyAway = model.GetSkylight(0.0f, 0.02f, 0.0f, 300.0f, irradiance, moonColour, noAmbient,
											 Direction(kPi, set), moon, haze, wavelengths, noOvercast, false, 0);
	EXPECT_GT(skyToward.z, skyAway.z);
	// Without sun or moon above the horizon anywhere along the ray there is nothing to scatter.
	ExpectFloat4(Inscatter(1.0f, 0.2f, 0.0f, 20.0f, 0, Direction(1.0, -0.3)), 0, 0, 0, 0);
}

TEST_F(ScatteringIntegrals, OvercastShadesTheInscatter)
{
	// A layer covering the whole atmosphere at full amount blocks it all.
	const vec3 overcast(1.0f, 100.0f, 1.0f);
	ExpectFloat4(Inscatter(1.0f, 0.1f, 0.0f, 20.0f, 0, vec3(), &overcast), 0, 0, 0, 0);
	const vec3 half(0.5f, 100.0f, 1.0f);
	EXPECT_FLOAT_EQ(Inscatter(1.0f, 0.1f, 0.0f, 20.0f, 0, vec3(), &half).x, 0.5f * Inscatter(1.0f, 0.1f, 0.0f, 20.0f).x);
}

TEST_F(ScatteringIntegrals, SkylightAddsAmbientLight)
{
	irradiance = float4(0.0f, 0.0f, 0.0f, 0.0f);
	EXPECT_EQ(Skylight(0.0f, 0.1f, 0.0f, 20.0f, noAmbient).x, 0.0f);
	// With ambient light alone, skylight is the light scattered out of the ambient field.
	const float4 ambient(1.0f, 1.0f, 1.0f, 0.0f);
	const float4 sky = Skylight(0.0f, 0.1f, 0.0f, 20.0f, ambient);
	EXPECT_GT(sky.z, sky.x);
	EXPECT_LT(sky.z, 1.0f);
	irradiance = float4(1.6f, 1.86f, 2.09f, 0.0f);
	EXPECT_GT(Skylight(0.0f, 0.1f, 0.0f, 20.0f, noAmbient).x, 0.0f);
}

TEST_F(ScatteringIntegrals, ThermalEmission)
{
	const float4 infrared(8000.0f, 10000.0f, 12000.0f, 0.0f);
	ExpectFloat4(Emission(0.0f, 0.1f, 0.0f, 50.0f, 0.0f, infrared), 0, 0, 0, 0);
	// Opaque air glows as a black body at its own temperature.
	const float4 opaque = Emission(0.0f, 0.0f, 0.0f, 0.5f, 1000.0f, infrared);
	const float temperatureK = StandardAtmosphereTemperature(288.15f, 0.0f);
	EXPECT_NEAR(opaque.y, BlackBodyRadiance(temperatureK, 10000.0f), 0.01f * BlackBodyRadiance(temperatureK, 10000.0f));
	// Warmer sea level, brighter sky.
	haze.seaLevelTemperatureK = 300.0f;
	EXPECT_GT(Emission(0.0f, 0.0f, 0.0f, 0.5f, 1000.0f, infrared).y, opaque.y);
}

TEST_F(ScatteringIntegrals, PhaseRatio)
{
	const float4 r = model.GetPhaseRatio(1.0f, 0.0f, haze);
	EXPECT_FLOAT_EQ(r.x, 0.1193662f);
	EXPECT_FLOAT_EQ(r.z, 0.1193662f);
	// Rayleigh alone is symmetric front to back.
	EXPECT_FLOAT_EQ(model.GetPhaseRatio(-0.6f, 0.0f, haze).y, model.GetPhaseRatio(0.6f, 0.0f, haze).y);
	// A mix of two normalised phase functions stays normalised over the sphere.
	for (float m : {0.0f, 1.0f, 5.0f})
	{
		double sum[3] = {0, 0, 0};
		const int n = 20000;
		for (int i = 0; i < n; i++)
		{
			const float4 p = model.GetPhaseRatio(float(-1.0 + (i + 0.5) * 2.0 / n), m, haze);
			sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
		}
		for (double s : sum)
			EXPECT_NEAR(2.0 * kPi * s * 2.0 / n, 1.0, 2e-3) << "mie multiplier " << m;
	}
	// No scatterers: no NaN.
	HazeStruct vacuum = ClearAir();
	vacuum.rayleigh = float4(0.0f, 0.0f, 0.0f, 0.0f);
	vacuum.mie = vacuum.rayleigh;
	ExpectFloat4(model.GetPhaseRatio(0.5f, 1.0f, vacuum), 0, 0, 0, 0);
}

TEST_F(ScatteringIntegrals, VisibilityAndTheHazeThatGivesIt)
{
	HazeStruct grey = ClearAir();
	grey.rayleigh = float4(0.1f, 0.1f, 0.1f, 0.0f);
	EXPECT_NEAR(model.GetVisibilityKm(0.0f, grey), 23.03f, 0.01f);

	grey.rayleigh = float4(0.01f, 0.01f, 0.01f, 0.0f);
	grey.mie = float4(0.02f, 0.02f, 0.02f, 0.0f);
	for (float amount : {0.5f, 3.0f})
	{
		grey.haze = amount;
		const float visibility = model.GetVisibilityKm(0.2f, grey);
		EXPECT_NEAR(model.GetHazeForVisibility(0.2f, visibility, grey), amount, 1e-3f * amount);
	}
	// Clearer than clear air needs no haze at all.
	EXPECT_EQ(model.GetHazeForVisibility(0.0f, 1000.0f, grey), 0.0f);

	// Nothing to extinguish, or nothing haze can change: finite answers.
	HazeStruct vacuum = ClearAir();
	vacuum.rayleigh = float4(0.0f, 0.0f, 0.0f, 0.0f);
	vacuum.mie = vacuum.rayleigh;
	EXPECT_TRUE(std::isfinite(model.GetVisibilityKm(0.0f, vacuum)));
	EXPECT_EQ(model.GetHazeForVisibility(0.0f, 10.0f, vacuum), 0.0f);
	// Seeing nothing is the limit of endless haze; there is no seeing less.
	EXPECT_EQ(model.GetHazeForVisibility(0.0f, 0.0f, grey), INFINITY);
	EXPECT_EQ(model.GetHazeForVisibility(0.0f, INFINITY, grey), 0.0f);
	StreamCapture err(std::cerr);
	EXPECT_EQ(model.GetHazeForVisibility(0.0f, -1.0f, grey), 0.0f);
	EXPECT_NE(err.str().find("warning B0001: No amount of haze gives a visibility of -1 km."), std::string::npos);
}

TEST_F(ScatteringIntegrals, AmbientLight)
{
	const float4 day = model.GetAmbientLight(wavelengths, 0.5f, irradiance, moonColour, noAmbient, sun, moon, haze,
											 noOvercast);
	EXPECT_GT(day.z, 0.0f);
	EXPECT_EQ(day.w, 0.0f);
	// Night without moon or ambient light: dark (the air gathered from far off
	// leaves rounding's trace of light).
	moonColour = vec3(0.0f, 0.0f, 0.0f);
	const float4 night = model.GetAmbientLight(wavelengths, 0.5f, irradiance, moonColour, noAmbient,
											   Direction(0.0, -0.5), moon, haze, noOvercast);
	for (int c = 0; c < 3; c++)
		EXPECT_LT(static_cast<const float *>(night)[c], 1e-9f * static_cast<const float *>(day)[c]) << c;
	EXPECT_EQ(night.w, 0.0f);
}

TEST_F(ScatteringIntegrals, MultipleScatteringHasNoStepAtTheGround)
{
	// A point on the ground sees the black ground straight away below it, as
	// a point a metre up does: rays down must not run on through the planet.
	for (float sine : {-0.1f, 0.2f, 0.9f})
	{
		const float4 ground = model.ComputeMultipleScattering(0.0f, sine, haze);
		const float4 metreUp = model.ComputeMultipleScattering(0.001f, sine, haze);
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(static_cast<const float *>(ground)[c], static_cast<const float *>(metreUp)[c],
						0.01f * static_cast<const float *>(metreUp)[c])
				<< "sine " << sine << " channel " << c;
	}
}

// A table cell marches its ray once for all three tables: the loss is
// GetLoss's exactly, the inscatter and skylight the mean of the marches of
// each light pair to rounding, on the ground, aloft, up, down and past space.
TEST_F(ScatteringIntegrals, ATableCellIsTheMeanOfTheMarchesOfItsLights)
{
	const vec3 suns[2] = {sun, Direction(0.5, 0.1)}, moons[2] = {moon, Direction(1.0, 0.2)};
	const vec3 overcast(0.4f, 2.0f, 1.0f);
	const float4 ambient(1e-3f, 2e-3f, 3e-3f, 0.0f);
	for (float altitudeKm : {0.0f, 5.0f})
		for (float elevation : {-0.3f, 0.0f, 0.4f, 1.5f})
			for (float distanceKm : {0.0f, 30.0f, 400.0f})
			{
				const AtmosphericScattering::TableCell cell = model.GetTableCell(
					altitudeKm, elevation, distanceKm, irradiance, moonColour, ambient, suns, moons, 2, haze, overcast);
				const float4 loss = model.GetLoss(altitudeKm, elevation, 0.0f, distanceKm, haze, false, 0, false, 0.0f);
				float4 insc(0.0f, 0.0f, 0.0f, 0.0f), skyl(0.0f, 0.0f, 0.0f, 0.0f);
				for (int k = 0; k < 2; k++)
				{
					insc += model.GetInscatter(true, altitudeKm, elevation, 0.0f, distanceKm, irradiance, moonColour, ambient,
											   suns[k], moons[k], haze, wavelengths, overcast, false, 0) * 0.5f;
					skyl += model.GetSkylight(altitudeKm, elevation, 0.0f, distanceKm, irradiance, moonColour, ambient,
											  suns[k], moons[k], haze, wavelengths, overcast, false, 0) * 0.5f;
				}
				for (int c = 0; c < 4; c++)
				{
					auto at = [c](const float4 &v) { return static_cast<const float *>(v)[c]; };
					EXPECT_EQ(at(loss), at(cell.loss)) << altitudeKm << " km, " << elevation << ", " << distanceKm << " km";
					EXPECT_NEAR(at(insc), at(cell.inscatter), 1e-5f * std::fabs(at(insc)) + 1e-12f) << "channel " << c;
					EXPECT_NEAR(at(skyl), at(cell.skylight), 1e-5f * std::fabs(at(skyl)) + 1e-12f) << "channel " << c;
				}
			}
}

// Models of the same settings on one shelf make each multiple-scattering
// table once: the second borrows the first's, value for value; a model of
// other settings does not. Integrated at the point (the first pass alone:
// orders after the first from the point itself), the light agrees with the
// table within a few per cent.
TEST_F(ScatteringIntegrals, SkylightShapeMovesLightBetweenViewsWithoutAddingAny)
{
	// The shape's terms average to nothing over the views of the sphere, so
	// the source's mean over them is the table's mean; and a light low in the
	// sky sends more toward itself and toward the horizon than overhead.
	for (float sine : {-0.05f, 0.1f, 0.7f})
	{
		AtmosphericScattering::MultipleScatteringShape shape;
		const float4 mean = model.GetMultipleScattering(0.5f, sine, haze, shape);
		constexpr int kRings = 64, kAzimuths = 64;
		double sum[3] = {};
		for (int i = 0; i < kRings; i++)
			for (int j = 0; j < kAzimuths; j++)
			{
				const double z = -1.0 + (i + 0.5) * 2.0 / kRings, phi = (j + 0.5) * 2.0 * 3.14159265358979 / kAzimuths;
				const double r = std::sqrt(1.0 - z * z);
				const float4 s = AtmosphericScattering::DirectedSkylightSource(
					mean, shape, vec3(float(r * std::cos(phi)), float(std::fabs(r * std::sin(phi))), float(z)));
				for (int c = 0; c < 3; c++)
					sum[c] += static_cast<const float *>(s)[c] / (kRings * kAzimuths);
			}
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(sum[c], static_cast<const float *>(mean)[c], 0.01 * static_cast<const float *>(mean)[c])
				<< "sine " << sine << " channel " << c;
		if (sine > 0.0f && sine < 0.5f)
		{
			const float4 towardLight = AtmosphericScattering::DirectedSkylightSource(mean, shape, vec3(1.0f, 0.0f, 0.0f));
			const float4 overhead = AtmosphericScattering::DirectedSkylightSource(mean, shape, vec3(0.0f, 0.0f, 1.0f));
			EXPECT_GT(towardLight.x, overhead.x);
			EXPECT_GT(towardLight.z, overhead.z);
		}
	}
}

TEST_F(ScatteringIntegrals, ModelsOnOneShelfShareTheirMultipleScattering)
{
	auto shelf = std::make_shared<MultipleScatteringShelf>();
	AtmosphericScattering other, thicker;
	thicker.SetAtmosphereThicknessKm(model.GetAtmosphereThicknessKm() * 1.5f);
	for (AtmosphericScattering *m : {&model, &other, &thicker})
		m->ShareMultipleScattering(shelf);
	EXPECT_FALSE(other.HasMultipleScattering(haze));
	const float4 made = model.GetMultipleScattering(2.0f, 0.3f, haze);
	EXPECT_TRUE(other.HasMultipleScattering(haze));
	EXPECT_FALSE(thicker.HasMultipleScattering(haze));
	const float4 lent = other.GetMultipleScattering(2.0f, 0.3f, haze);
	EXPECT_EQ(made.x, lent.x);
	EXPECT_EQ(made.z, lent.z);
	const float4 table = model.GetAmbientLight(wavelengths, 1.0f, irradiance, moonColour, noAmbient, sun, moon, haze, noOvercast);
	const float4 point = model.ComputeAmbientLight(1.0f, irradiance, moonColour, noAmbient, sun, moon, haze, noOvercast);
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(static_cast<const float *>(table)[c], static_cast<const float *>(point)[c],
					0.05f * static_cast<const float *>(point)[c]);
}

// A shelf is shared and can outlive the models that fill it and their
// memory interfaces: what it keeps is booked to none of them.
TEST_F(ScatteringIntegrals, AShelfKeepsNoTableBookedToTheModelThatMadeIt)
{
	struct BookedMemory : vanto::base::MemoryInterface
	{
		void *Allocate(size_t nbytes, size_t, const char *) override
		{
			blocks++;
			return std::malloc(nbytes ? nbytes : 1);
		}
		void Deallocate(void *address) override
		{
			if (address)
				blocks--;
			std::free(address);
		}
		int blocks = 0;
	};
	auto shelf = std::make_shared<MultipleScatteringShelf>();
	float4 made;
	BookedMemory memory;
	{
		AtmosphericScattering maker(&memory);
		maker.ShareMultipleScattering(shelf);
		made = maker.GetMultipleScattering(2.0f, 0.3f, haze);
	}
	EXPECT_EQ(memory.blocks, 0);
	AtmosphericScattering borrower;
	borrower.ShareMultipleScattering(shelf);
	ASSERT_TRUE(borrower.HasMultipleScattering(haze));
	EXPECT_EQ(borrower.GetMultipleScattering(2.0f, 0.3f, haze).x, made.x);
}

// A table column works out the light along its ray once and interpolates it
// at the samples (working it out at the sample where neighbouring points
// differ too much): its cells stay within 0.9% of the cell-by-cell integrals
// (where they differ by more than 1e-4 of the largest cell) for a high and
// a low sun, through twilight and at night, under and in an overcast layer;
// the loss is the integrals' exactly. (The skylight's source toward the view
// turns with each sample's vertical, which the interpolation follows to
// about 0.8 % on rays that run on through the planet.)
TEST_F(ScatteringIntegrals, TableColumnsFollowTheIntegralsOfTheirCells)
{
	constexpr int kDistances = 32, kElevations = 16;
	const float relative = 9e-3f, absolute = 1e-4f;
	const float4 ambient(1e-3f, 2e-3f, 3e-3f, 0.0f);
	float distancesKm[kDistances];
	for (int i = 0; i < kDistances; i++)
		distancesKm[i] = 300.0f * float(i * i) / float(kDistances * kDistances);
	const float reachKm = distancesKm[kDistances - 1];
	for (double sunElevationDegrees : {60.0, 8.0, 2.0, -1.0, -3.0, -8.0, -30.0})
		for (const vec3 &overcast : {noOvercast, vec3(0.7f, 2.0f, 1.0f)})
		{
			const vec3 suns[2] = {Direction(0.8, sunElevationDegrees * kPi / 180.0),
								  Direction(2.3, sunElevationDegrees * kPi / 180.0)};
			const vec3 moons[2] = {Direction(4.0, 0.6), Direction(5.5, 0.6)};
			// Inscatter and skylight channels of each cell: the integrals', the column's.
			std::vector<std::pair<float, float>> values[2];
			for (float altitudeKm : {0.0f, 2.5f, 8.0f})
				for (int j = 0; j < kElevations; j++)
				{
					const float elevation = std::asin(1.0f - 2.0f * float(j) / float(kElevations - 1));
					AtmosphericScattering::TableCell column[kDistances];
					model.GetTableColumn(altitudeKm, elevation, reachKm, distancesKm, kDistances, irradiance, moonColour,
										 ambient, suns, moons, 2, haze, overcast, column);
					for (int i = 0; i < kDistances; i++)
					{
						const AtmosphericScattering::TableCell cell = model.GetTableCell(
							altitudeKm, elevation, distancesKm[i], irradiance, moonColour, ambient, suns, moons, 2, haze, overcast);
						for (int c = 0; c < 4; c++)
							EXPECT_EQ((&cell.loss.x)[c], (&column[i].loss.x)[c]);
						for (int c = 0; c < 3; c++)
						{
							values[0].emplace_back((&cell.inscatter.x)[c], (&column[i].inscatter.x)[c]);
							values[1].emplace_back((&cell.skylight.x)[c], (&column[i].skylight.x)[c]);
						}
					}
				}
			float worst[2] = {0.0f, 0.0f};
			for (int t = 0; t < 2; t++)
			{
				float largest = 0.0f;
				for (const auto &[a, b] : values[t])
					largest = std::max(largest, std::fabs(a));
				for (const auto &[a, b] : values[t])
					if (std::fabs(a - b) > absolute * largest)
						worst[t] = std::max(worst[t], std::fabs(a - b) / std::fabs(a));
			}
			EXPECT_LE(worst[0], relative) << "inscatter, sun at " << sunElevationDegrees << " degrees, overcast " << overcast.x;
			EXPECT_LE(worst[1], relative) << "skylight, sun at " << sunElevationDegrees << " degrees, overcast " << overcast.x;
		}
}
