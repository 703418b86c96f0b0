// The model's sky against the independent reference of support/SkyReference.h:
// transmittance toward the sun.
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

	// The sequence defaults: haze 1 over the ground with a 0.5 km scale, the
	// Mie coefficients from the haze, ozone at its default strength.
	HazeStruct DefaultAir()
	{
		const float4 wavelengths(630.0f, 540.0f, 450.0f, 0.0f);
		HazeStruct haze{};
		haze.haze = 1.0f;
		haze.hazeBaseKm = 0.0f;
		haze.hazeScaleKm = 0.5f;
		haze.hazeEccentricity = 0.82f;
		haze.mie = MieCoefficientsFromHaze(wavelengths, 1.0f);
		haze.rayleigh = RayleighScatteringCoefficients(wavelengths);
		haze.ozone = float4(0.06f, 0.04f, 0.01f, 0.0f);
		haze.ozoneStrength = 0.05f;
		return haze;
	}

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
				res.sunElevations = 14;
				res.zenithNodes = 5;
				res.azimuths = 5;
				res.orders = 3;
				res.viewSteps = 60;
			}
			return test::SkyReference(test::ReferenceAtmosphere::From(DefaultAir()), res);
		}();
		return reference;
	}
}

TEST(SkyAccuracy, TransmittanceTowardTheSun)
{
	AtmosphericScattering model;
	const HazeStruct haze = DefaultAir();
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
