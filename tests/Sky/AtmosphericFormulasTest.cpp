#include "Sky/AtmosphericFormulas.h"
#include "support/Pi.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::sky;
using vanto::test::kPi;

namespace
{
	// Midpoint rule over [-1, 1] in the cosine: 2 pi times the integral of a
	// phase function over the cosine is its integral over the sphere.
	template <typename F>
	double IntegrateOverSphere(F phase)
	{
		const int n = 200000;
		double sum = 0.0;
		for (int i = 0; i < n; i++)
			sum += phase(float(-1.0 + (i + 0.5) * 2.0 / n));
		return 2.0 * kPi * sum * 2.0 / n;
	}
}

TEST(ClampedExp, CutsOffBelowMinusTenAndSaturatesAboveTen)
{
	EXPECT_EQ(ClampedExp(-10.5f), 0.0f);
	EXPECT_EQ(ClampedExp(12.0f), std::exp(10.0f));
	EXPECT_FLOAT_EQ(ClampedExp(-10.0f), std::exp(-10.0f));
	EXPECT_EQ(ClampedExp(0.0f), 1.0f);
	EXPECT_EQ(ClampedExp(-10.5), 0.0);
	EXPECT_EQ(ClampedExp(12.0), std::exp(10.0));
	EXPECT_EQ(Clamp01(-2.0f), 0.0f);
	EXPECT_EQ(Clamp01(0.25f), 0.25f);
	EXPECT_EQ(Clamp01(3.0f), 1.0f);
}

TEST(StandardAtmosphere, TemperatureFollowsTheLayersAndScalesWithSeaLevel)
{
	struct Case
	{
		float seaLevelK, altitudeKm, expectedK;
	};
	const Case cases[] = {
		{288.15f, -1.0f, 288.15f}, {288.15f, 0.0f, 288.15f}, {288.15f, 5.0f, 255.65f}, {288.15f, 11.0f, 216.65f},
		{288.15f, 15.0f, 216.65f}, {288.15f, 25.0f, 221.65f}, {288.15f, 40.0f, 251.05f}, {288.15f, 60.0f, 270.65f},
		{300.0f, 11.0f, 225.5648f},
	};
	for (const Case &c : cases)
		EXPECT_NEAR(StandardAtmosphereTemperature(c.seaLevelK, c.altitudeKm), c.expectedK, 0.01f)
			<< c.seaLevelK << " K at " << c.altitudeKm << " km";
}

TEST(StandardAtmosphere, DensityMatchesTheStandardAtmosphereTables)
{
	// US Standard Atmosphere 1976 densities (kg/m3, at geopotential
	// altitudes) over 1.225 up to 47 km; above that this profile stays
	// isothermal, so 60 km has its own value.
	struct Case
	{
		float altitudeKm, expected, tolerance;
	};
	const Case cases[] = {
		{-2.0f, 1.0f, 0.0f},
		{0.0f, 1.0f, 1e-6f},
		{5.0f, 0.73612f / 1.225f, 1e-4f},
		{11.0f, 0.29708f, 1e-4f},
		{20.0f, 0.071865f, 2e-5f},
		{25.0f, 0.039466f / 1.225f, 2e-5f},
		{32.0f, 0.010796f, 5e-6f},
		{47.0f, 0.0011653f, 1e-6f},
		{60.0f, 0.00022584f, 5e-7f},
	};
	for (const Case &c : cases)
		EXPECT_NEAR(StandardAtmosphereDensity(c.altitudeKm), c.expected, c.tolerance) << c.altitudeKm << " km";
	// Continuous at the layer boundaries and falling all the way up.
	float previous = 2.0f;
	for (float h = 0.0f; h < 100.0f; h += 0.25f)
	{
		const float d = StandardAtmosphereDensity(h);
		EXPECT_LT(d, previous) << h;
		EXPECT_GT(d, 0.0f) << h;
		previous = d;
	}
}

TEST(OzoneProfile, FloorLayerAndGroundBump)
{
	EXPECT_NEAR(GetOzoneDensity(0.0f), 0.3f, 1e-6f);
	EXPECT_NEAR(GetOzoneDensity(20.0f), 0.8669f, 1e-4f);
	EXPECT_EQ(GetOzoneDensity(22.0f), 1.0f);
	// The Gaussian's exponent passes -10 just below 37.9 km: the floor alone.
	EXPECT_EQ(GetOzoneDensity(38.0f), 0.1f);
	EXPECT_EQ(GetOzoneDensity(80.0f), 0.1f);
}

TEST(Rayleigh, AirCoefficientsAtTheColourWavelengths)
{
	EXPECT_NEAR(AirRayleighCoefficient(630.0f), 0.0071202f, 1e-6f);
	EXPECT_NEAR(AirRayleighCoefficient(540.0f), 0.013191f, 2e-6f);
	EXPECT_NEAR(AirRayleighCoefficient(450.0f), 0.027353f, 3e-6f);
	const float4 coefficients = RayleighScatteringCoefficients(float4(630.0f, 540.0f, 450.0f, 1.0f));
	EXPECT_EQ(coefficients.x, AirRayleighCoefficient(630.0f));
	EXPECT_EQ(coefficients.z, AirRayleighCoefficient(450.0f));
	EXPECT_EQ(coefficients.w, 0.0f);
	// The inverse fourth power of the wavelength.
	EXPECT_NEAR(RayleighCoefficient(400.0, 1.225, 0.0289644, 1.000293, 0.0035) /
					RayleighCoefficient(800.0, 1.225, 0.0289644, 1.000293, 0.0035),
				16.0, 1e-9);
}

TEST(Rayleigh, MatchesThePublishedSeaLevelCrossSection)
{
	// Bucholtz (1995): standard air at 550 nm, n - 1 = 2.7794e-4 and
	// depolarisation ratio 0.0279, scatters 4.513e-27 cm2 per molecule,
	// 1.1496e-2 per km at 2.54743e19 molecules per cm3.
	const double perKm = RayleighCoefficient(550.0, 1.225, 0.0289644, 1.00027794, 0.0279);
	EXPECT_NEAR(perKm, 4.513e-27 * 2.54743e19 * 1e5, 0.01 * 1.1496e-2);
}

TEST(Mie, CoefficientsFromHaze)
{
	struct Case
	{
		float haze;
		float expected[3];
	};
	const float wavelengths[3] = {630.0f, 540.0f, 450.0f};
	const Case cases[] = {
		{1.0f, {0.0061069f, 0.0081758f, 0.0117001f}},
		// Above 1 the turbidity factor is divided by the haze.
		{4.0f, {0.0060832f, 0.0081441f, 0.0116548f}},
		// The factor never goes negative.
		{-0.5f, {0.0f, 0.0f, 0.0f}},
	};
	for (const Case &c : cases)
	{
		const float4 mie = MieCoefficientsFromHaze(float4(wavelengths[0], wavelengths[1], wavelengths[2], 7.0f), c.haze);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(static_cast<const float *>(mie)[i], c.expected[i], 1e-6f) << "haze " << c.haze << " channel " << i;
		EXPECT_EQ(mie.w, 0.0f);
	}
}

TEST(PhaseFunctions, ValuesAndNormalisationOverTheSphere)
{
	for (float c : {-1.0f, -0.3f, 0.0f, 0.7f, 1.0f})
		EXPECT_NEAR(HenyeyGreenstein(0.0f, c), 0.0795775f, 1e-7f);
	EXPECT_NEAR(HenyeyGreenstein(0.76f, 1.0f), 2.4315f, 1e-3f);
	EXPECT_NEAR(RayleighPhase(1.0f), 0.1193662f, 1e-7f);
	for (float g : {-0.5f, 0.0f, 0.3f, 0.76f})
		EXPECT_NEAR(IntegrateOverSphere([g](float c) { return HenyeyGreenstein(g, c); }), 1.0, 1e-4) << "g " << g;
	EXPECT_NEAR(IntegrateOverSphere(RayleighPhase), 1.0, 1e-5);
}

TEST(BlackBody, PlancksLaw)
{
	// Sun-like temperature in the visible and room temperature in the
	// thermal infrared (8.1 W m-2 sr-1 um-1 at 10 um), where the clip on the
	// exponential does not reach.
	EXPECT_NEAR(BlackBodyRadiance(5778.0f, 550.0f), 25858.0f, 5.0f);
	EXPECT_NEAR(BlackBodyRadiance(288.0f, 10000.0f), 8.113e-3f, 1e-5f);
	// Wien's displacement law: the peak sits at 2.8978e6 / T nm.
	const float peak = 2.8978e6f / 5778.0f;
	EXPECT_GT(BlackBodyRadiance(5778.0f, peak), BlackBodyRadiance(5778.0f, peak - 5.0f));
	EXPECT_GT(BlackBodyRadiance(5778.0f, peak), BlackBodyRadiance(5778.0f, peak + 5.0f));
}

TEST(BlackBody, ClippedExponentialMakesColdAirWavelengthOnly)
{
	// hc / (l k T) is about 91 here; the clip holds the denominator at e^10 - 1.
	EXPECT_NEAR(BlackBodyRadiance(288.0f, 550.0f), 107.45f, 0.05f);
	EXPECT_FLOAT_EQ(BlackBodyRadiance(200.0f, 550.0f), BlackBodyRadiance(288.0f, 550.0f));
}

// Green's and blue's Mie to Rayleigh light from red's and blue's: blue's as
// the skylight's w gives it, green's between them as its coefficients'
// ratio lies between theirs; with no Mie part of blue, both follow red's.
TEST(PhaseWeightedInscatter, MiePartOfBlueSetsBlueAndGreen)
{
	const vanto::crossplatform::vec2 ratio(0.72f, 0.5f);
	const float g = 0.82f, cosine = 0.9f;
	// Each channel's radiance from its Mie to Rayleigh light m.
	auto radiance = [&](float light, float m) {
		return light * (m * HenyeyGreenstein(g, cosine) + RayleighPhase(cosine)) / (m + 1.0f);
	};
	const float4 insc(1.0f, 2.0f, 3.0f, 0.2f); // red's Mie over Rayleigh light: 0.25
	struct Case
	{
		const char *what;
		float mieBlue, expectedGreen, expectedBlue;
	} cases[] = {
		{"as the coefficients scale red's", 3.0f * 0.125f / 1.125f, 0.25f * 0.72f, 0.125f},
		{"as much as red's", 3.0f * 0.2f, 0.25f, 0.25f},
		{"twice red's", 3.0f * 0.5f / 1.5f, 0.25f * std::pow(2.0f, std::log(0.72f) / std::log(0.5f)), 0.5f},
		{"none: red's scaled", 0.0f, 0.25f * 0.72f, 0.125f},
	};
	for (const Case &c : cases)
	{
		const vanto::crossplatform::vec3 got = PhaseWeightedInscatter(insc, c.mieBlue, cosine, ratio, g);
		EXPECT_NEAR(got.x, radiance(1.0f, 0.25f), 1e-5f) << c.what;
		EXPECT_NEAR(got.y, radiance(2.0f, c.expectedGreen), 1e-5f) << c.what;
		EXPECT_NEAR(got.z, radiance(3.0f, c.expectedBlue), 1e-5f) << c.what;
	}
	// Without a Mie part of blue it is the reconstruction from red's alone.
	const vanto::crossplatform::vec3 alone = PhaseWeightedInscatter(insc, cosine, ratio, g);
	const vanto::crossplatform::vec3 none = PhaseWeightedInscatter(insc, 0.0f, cosine, ratio, g);
	EXPECT_FLOAT_EQ(alone.y, none.y);
	EXPECT_FLOAT_EQ(alone.z, none.z);
}
