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
#include <functional>
#include <vector>

using namespace vanto;
using namespace vanto::sky;
using crossplatform::vec3;

namespace
{
	constexpr double kDegree = 3.14159265358979323846 / 180.0;

	bool Sanitized()
	{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
		return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
		return true;
#else
		return false;
#endif
#else
		return false;
#endif
	}

	const test::SkyReference &Reference()
	{
		static const test::SkyReference reference = [] {
			test::ReferenceResolution res;
			if (Sanitized())
			{
				// The instrumented build checks the code paths, not the last digit.
				res.altitudes = 10;
				res.sunElevations = 20;
				res.zenithNodes = 5;
				res.azimuths = 5;
				res.orders = 3;
				res.viewSteps = 60;
			}
			return test::SkyReference(test::ReferenceAtmosphere::From(test::DefaultAir()), res);
		}();
		return reference;
	}

	// Radiance of the model per unit irradiance along a view heading north
	// with the sun at the relative azimuth.
	test::Rgb ModelRadiance(AtmosphericScattering &model, const HazeStruct &haze, double altitudeKm,
							double viewElevation, double sunElevation, double azimuth)
	{
		const vec3 sun(float(std::sin(azimuth) * std::cos(sunElevation)),
					   float(std::cos(azimuth) * std::cos(sunElevation)), float(std::sin(sunElevation)));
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
