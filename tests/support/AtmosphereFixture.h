#pragma once
// Shared set-up for the atmosphere tests: a clear standard atmosphere and
// helpers that integrate it independently of the model.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericScattering.h"
#include "support/Pi.h"

#include <cmath>

namespace vanto::test
{
	inline sky::HazeStruct ClearAir()
	{
		sky::HazeStruct haze{};
		haze.haze = 0.0f;
		haze.hazeBaseKm = 0.0f;
		haze.hazeScaleKm = 0.5f;
		haze.hazeEccentricity = 0.82f;
		const sky::float4 wavelengths(630.0f, 540.0f, 450.0f, 0.0f);
		haze.mie = sky::MieCoefficientsFromHaze(wavelengths, 1.0f);
		haze.rayleigh = sky::RayleighScatteringCoefficients(wavelengths);
		haze.ozone = sky::float4(0.0f, 0.0f, 0.0f, 0.0f);
		haze.ozoneStrength = 1.0f;
		haze.seaLevelTemperatureK = 288.15f;
		return haze;
	}

	inline sky::HazeStruct Hazy()
	{
		sky::HazeStruct haze = ClearAir();
		haze.haze = 2.0f;
		haze.ozone = sky::float4(0.00065f, 0.00188f, 0.000085f, 0.0f);
		return haze;
	}

	// The sequence defaults: haze 1 over the ground with a 0.5 km scale, the
	// Mie coefficients from the haze, ozone at its default strength.
	inline sky::HazeStruct DefaultAir()
	{
		sky::HazeStruct haze = ClearAir();
		haze.haze = 1.0f;
		haze.ozone = sky::float4(0.06f, 0.04f, 0.01f, 0.0f);
		haze.ozoneStrength = 0.05f;
		return haze;
	}

	// Relative air density integrated along a ray (km of sea-level air),
	// with fine midpoint steps in double precision.
	inline double ReferenceAirColumnKm(double radiusKm, double altitudeKm, double elevation, double lengthKm)
	{
		const int n = 20000;
		const double r0 = radiusKm + altitudeKm, step = lengthKm / n;
		double sum = 0.0;
		for (int k = 0; k < n; k++)
		{
			const double s = (k + 0.5) * step;
			const double h = std::sqrt(r0 * r0 + s * s + 2.0 * r0 * s * std::sin(elevation)) - radiusKm;
			sum += sky::StandardAtmosphereDensity(float(h)) * step;
		}
		return sum;
	}

	inline double DistanceToTopKm(double radiusKm, double thicknessKm, double altitudeKm, double elevation)
	{
		const double r0 = radiusKm + altitudeKm, rt = radiusKm + thicknessKm;
		const double b = r0 * std::sin(elevation);
		return -b + std::sqrt(b * b + rt * rt - r0 * r0);
	}

	inline crossplatform::vec3 Direction(double azimuth, double elevation)
	{
		return crossplatform::vec3(float(std::sin(azimuth) * std::cos(elevation)),
								   float(std::cos(azimuth) * std::cos(elevation)), float(std::sin(elevation)));
	}
}
