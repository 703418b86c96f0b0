// The model's sky against the independent reference of support/SkyReference.h:
// transmittance toward a low sun, and the sky's total radiance (single and
// multiple scattering, both phase functions) by day and in twilight.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericScattering.h"
#include "support/AtmosphereFixture.h"
#include "support/SkyReference.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vanto;
using namespace vanto::sky;
using crossplatform::vec3;

namespace
{
	constexpr double kDegree = 3.14159265358979323846 / 180.0;

	const test::SkyReference &Reference()
	{
		static const test::SkyReference reference = [] {
			// The instrumented build takes the full reference too: a coarser one
			// is tens of per cent off at twilight, where the model now is not.
			test::ReferenceResolution res;
			return test::SkyReference(test::ReferenceAtmosphere::From(test::DefaultAir()), res);
		}();
		return reference;
	}

	// The sun at an elevation and at an azimuth from the view, which heads north.
	vec3 SunDirection(double sunElevation, double azimuth)
	{
		return vec3(float(std::sin(azimuth) * std::cos(sunElevation)), float(std::cos(azimuth) * std::cos(sunElevation)),
					float(std::sin(sunElevation)));
	}

	// Radiance of the model per unit irradiance along a view heading north
	// with the sun at the relative azimuth.
	test::Rgb ModelRadiance(AtmosphericScattering &model, const HazeStruct &haze, double altitudeKm,
							double viewElevation, double sunElevation, double azimuth)
	{
		const vec3 sun = SunDirection(sunElevation, azimuth);
		const vec3 moon(0.0f, 0.0f, -1.0f), noMoon(0.0f, 0.0f, 0.0f), clear(0.0f, 0.0f, 1.0f);
		const float4 unit(1.0f, 1.0f, 1.0f, 0.0f), none(0.0f, 0.0f, 0.0f, 0.0f), wavelengths(630, 540, 450, 0);
		const float h = float(altitudeKm), e = float(viewElevation);
		const bool fade = e < 0.0f;
		const float4 insc = model.GetInscatter(true, h, e, 0.0f, 100000.0f, unit, noMoon, none, sun, moon, haze,
											   wavelengths, clear, fade, 0);
		const float4 skyl = model.GetSkylight(h, e, 0.0f, 100000.0f, unit, noMoon, none, sun, moon, haze, wavelengths,
											  clear, fade, 0);
		const float cosine = float(std::sin(viewElevation) * sun.z + std::cos(viewElevation) * sun.y);
		const float4 phase = model.GetPhaseRatio(cosine, model.GetMieMultiplier(insc, haze), haze);
		return {insc.x * phase.x + skyl.x, insc.y * phase.y + skyl.y, insc.z * phase.z + skyl.z};
	}

	struct Stats
	{
		double median, p95;
	};

	Stats Of(std::vector<double> v)
	{
		std::sort(v.begin(), v.end());
		if (v.empty())
			return {0.0, 0.0};
		return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(0.95 * double(v.size())))]};
	}
}

TEST(SkyAccuracy, TransmittanceTowardTheSun)
{
	AtmosphericScattering model;
	const HazeStruct haze = test::DefaultAir();
	// Near the horizon the transmittance itself; higher up, where it is close
	// to 1, its optical depth.
	struct Case
	{
		double altitudeKm, elevationDegrees, tolerance;
		bool depth;
	} cases[] = {{0.0, 1.0, 0.05, false}, {1.0, 1.0, 0.05, false}, {0.0, 90.0, 0.01, true}, {1.0, 45.0, 0.01, true}};
	for (const Case &c : cases)
	{
		const double elevation = c.elevationDegrees * kDegree;
		const test::Rgb ref = Reference().TransmittanceToSun(c.altitudeKm, elevation);
		const float4 t = model.GetTransmittanceToLight(float(c.altitudeKm), test::Direction(0.3, elevation), haze);
		const float got[3] = {t.x, t.y, t.z};
		for (int ch = 0; ch < 3; ch++)
			EXPECT_NEAR(c.depth ? std::log(got[ch]) / std::log(ref[ch]) : got[ch] / ref[ch], 1.0, c.tolerance)
				<< "altitude " << c.altitudeKm << " elevation " << c.elevationDegrees << " channel " << ch;
	}
}

TEST(SkyAccuracy, SkyRadianceByDayAndInTwilight)
{
	AtmosphericScattering model;
	const HazeStruct haze = test::DefaultAir();
	const std::vector<double> views = {-5, -2, 1, 3, 6, 10, 15, 20, 30, 45, 60, 75, 90};
	const std::vector<double> suns = {-4, -2, 0, 2, 5, 10, 15, 20, 30, 45, 60, 75, 90};
	const std::vector<double> azimuths = {0, 60, 120, 180};
	std::vector<double> day[3], twilight[3];
	for (double altitudeKm : {0.0, 1.0})
		for (double sun : suns)
			for (double view : views)
				for (double azimuth : azimuths)
				{
					const double horizon = -std::acos(6378.0 / (6378.0 + altitudeKm));
					if (view * kDegree <= horizon + 0.5 * kDegree)
						continue;
					test::Rgb single, multiple;
					Reference().Radiance(altitudeKm, view * kDegree, sun * kDegree, azimuth * kDegree, single, multiple);
					const test::Rgb got =
						ModelRadiance(model, haze, altitudeKm, view * kDegree, sun * kDegree, azimuth * kDegree);
					for (int c = 0; c < 3; c++)
					{
						const double error = std::fabs(got[c] / (single[c] + multiple[c]) - 1.0);
						if (sun >= 10.0)
							day[c].push_back(error);
						else if (sun == -4.0)
							twilight[c].push_back(error);
					}
				}
	for (int c = 0; c < 3; c++)
	{
		const Stats d = Of(day[c]), t = Of(twilight[c]);
		std::printf("channel %d: day median %.3f p95 %.3f, twilight median %.3f p95 %.3f\n", c, d.median, d.p95,
					t.median, t.p95);
		EXPECT_LT(d.median, 0.05) << "channel " << c;
		EXPECT_LT(d.p95, 0.15) << "channel " << c;
		EXPECT_LT(t.median, 0.30) << "channel " << c;
	}
}

namespace
{
	// The renderer's radiance: the inscatter reconstructed per channel with
	// each part's own phase function from the Mie parts of red and blue (the
	// inscatter's and the skylight's w), as the sky's shader does, plus the
	// skylight.
	struct SplitRadiance
	{
		test::Rgb total, skylight;
	};

	SplitRadiance RendererRadiance(AtmosphericScattering &model, const HazeStruct &haze, double altitudeKm,
								   double viewElevation, double sunElevation, double azimuth)
	{
		const vec3 sun = SunDirection(sunElevation, azimuth);
		const vec3 moon(0.0f, 0.0f, -1.0f), noMoon(0.0f, 0.0f, 0.0f), clear(0.0f, 0.0f, 1.0f);
		const float4 unit(1.0f, 1.0f, 1.0f, 0.0f), none(0.0f, 0.0f, 0.0f, 0.0f), wavelengths(630, 540, 450, 0);
		const float h = float(altitudeKm), e = float(viewElevation);
		// A view that meets the ground ends there, as the scene's depth ends it.
		const double r = model.GetPlanetRadiusKm() + altitudeKm, R = model.GetPlanetRadiusKm();
		const double b = r * std::sin(viewElevation), c = r * r - R * R;
		const float endKm = b < 0.0 && b * b > c ? float(-b - std::sqrt(b * b - c)) : 100000.0f;
		const float4 insc = model.GetInscatter(true, h, e, 0.0f, endKm, unit, noMoon, none, sun, moon, haze,
											   wavelengths, clear, false, 0);
		const float4 skyl = model.GetSkylight(h, e, 0.0f, endKm, unit, noMoon, none, sun, moon, haze, wavelengths,
											  clear, false, 0);
		const float4 ratio = haze.mie / haze.rayleigh;
		const crossplatform::vec2 mieRatioOverRed(ratio.y / ratio.x, ratio.z / ratio.x);
		const float cosine = float(std::sin(viewElevation) * sun.z + std::cos(viewElevation) * sun.y);
		const crossplatform::vec3 p = PhaseWeightedInscatter(insc, skyl.w, cosine, mieRatioOverRed, haze.hazeEccentricity);
		return {{p.x + skyl.x, p.y + skyl.y, p.z + skyl.z}, {skyl.x, skyl.y, skyl.z}};
	}

	const char *const kChannel[3] = {"red", "green", "blue"};
}

// Views from the ground and from 1 km, the sun from 4 degrees below the
// horizon to the zenith, toward the sun and away from it.
TEST(SkyAccuracy, RendererRadianceOverViewsAndSuns)
{
	AtmosphericScattering model;
	const HazeStruct haze = test::DefaultAir();
	const std::vector<double> groundViews = {1, 3, 6, 10, 20, 40, 90};
	const std::vector<double> aloftViews = {-5, -2, 1, 3, 6, 10, 20, 40, 90};
	const std::vector<double> suns = {-4, 0, 2, 5, 10, 15, 20, 30, 45, 60, 90};
	const std::vector<double> azimuths = {0, 60, 120, 180};
	std::vector<double> all[3], logs[3], twilight[3], dayAway[3], skylightByDay[3];
	std::vector<double> redOverBlue;
	int cases = 0;
	for (double altitudeKm : {0.0, 1.0})
		for (double sun : suns)
			for (double view : altitudeKm > 0.0 ? aloftViews : groundViews)
				for (double azimuth : azimuths)
				{
					test::Rgb single, multiple;
					Reference().Radiance(altitudeKm, view * kDegree, sun * kDegree, azimuth * kDegree, single, multiple);
					const SplitRadiance got =
						RendererRadiance(model, haze, altitudeKm, view * kDegree, sun * kDegree, azimuth * kDegree);
					cases++;
					test::Rgb ratio;
					for (int c = 0; c < 3; c++)
					{
						ratio[c] = got.total[c] / (single[c] + multiple[c]);
						const double error = std::fabs(ratio[c] - 1.0);
						all[c].push_back(error);
						logs[c].push_back(std::fabs(std::log(ratio[c])));
						if (sun == -4.0)
							twilight[c].push_back(error);
						if (sun >= 10.0 && azimuth > 0.0)
							dayAway[c].push_back(error);
						if (sun >= 0.0 && view >= 0.0)
							skylightByDay[c].push_back(got.skylight[c] / multiple[c] - 1.0);
					}
					if (std::getenv("SKY_DUMP"))
						std::printf("DUMP %g %g %g %g  tot %.3f %.3f %.3f  single %.3e %.3e %.3e ms %.3e %.3e %.3e skyl %.3e %.3e %.3e\n", altitudeKm, sun, view, azimuth, ratio[0], ratio[1], ratio[2], single[0], single[1], single[2], multiple[0], multiple[1], multiple[2], got.skylight[0], got.skylight[1], got.skylight[2]);
					if (sun == 5.0 && azimuth == 0.0 && view >= 0.0 && view <= 3.0)
						redOverBlue.push_back(ratio[0] / ratio[2]);
				}
	EXPECT_EQ(cases, 704);
	// Per channel: the median and 95th percentile of the error over all
	// cases, the 95th percentile in twilight and by day away from the sun.
	// Where the sky is right within the goal (2 % median, 10 % and 15 % in
	// twilight at the 95th percentile, red over blue within 10 % toward a
	// low sun) the bound is the goal; elsewhere it is the level reached, so
	// that no change makes the sky worse there unnoticed.
	struct Bound
	{
		double median, p95, twilightP95, dayMedian, dayP95;
	} bounds[3] = {{0.02, 0.10, 0.15, 0.02, 0.011}, {0.02, 0.10, 0.15, 0.02, 0.0125}, {0.02, 0.10, 0.15, 0.02, 0.0145}};
	for (int c = 0; c < 3; c++)
	{
		const Stats a = Of(all[c]), l = Of(logs[c]), t = Of(twilight[c]), d = Of(dayAway[c]);
		const Stats s = Of(skylightByDay[c]);
		std::printf("%-5s all median %.4f p95 %.4f (|ln| p95 %.3f); twilight p95 %.4f; day away from the sun median "
					"%.4f p95 %.4f; skylight by day median %+.3f\n",
					kChannel[c], a.median, a.p95, l.p95, t.p95, d.median, d.p95, s.median);
		EXPECT_LE(a.median, bounds[c].median) << kChannel[c];
		EXPECT_LE(a.p95, bounds[c].p95) << kChannel[c];
		EXPECT_LE(t.p95, bounds[c].twilightP95) << kChannel[c];
		EXPECT_LE(d.median, bounds[c].dayMedian) << kChannel[c];
		EXPECT_LE(d.p95, bounds[c].dayP95) << kChannel[c];
	}
	const auto [low, high] = std::minmax_element(redOverBlue.begin(), redOverBlue.end());
	std::printf("red over blue toward a sun 5 degrees up on the horizon: %.3f to %.3f of the reference\n", *low, *high);
	EXPECT_GE(*low, 1.0 - 0.10);
	EXPECT_LE(*high, 1.0 + 0.10);
}

// The multiple-scattering table's light, the mean over all directions,
// against the reference's at altitudes and sun elevations from twilight to
// noon: the skylight of every view rests on it.
TEST(SkyAccuracy, MultipleScatteringMeanFromTwilightToNoon)
{
	AtmosphericScattering model;
	const HazeStruct haze = test::DefaultAir();
	for (double altitudeKm : {0.0, 1.0, 3.0, 8.0})
		for (double sun : {-6.0, -4.0, -2.0, 0.0, 2.0, 5.0, 10.0, 30.0, 90.0})
		{
			const test::Rgb ref = Reference().MeanScatteredLight(altitudeKm, sun * kDegree);
			const float4 got = model.GetMultipleScattering(float(altitudeKm), float(std::sin(sun * kDegree)), haze);
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(got[c] / ref[c], 1.0, 0.15)
					<< "altitude " << altitudeKm << " km, sun " << sun << " degrees, " << kChannel[c];
		}
}
