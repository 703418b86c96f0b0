/*
 * Reduces sunlight, moonlight, starlight and skylight to one number each, sums them, and turns the
 * sum into a power-law factor. Nothing is kept between calls.
 */
#include "Sky/TotalLight.h"

#include "Sky/SkyLightingMath.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	using crossplatform::vec3;

	namespace
	{
		float Mean3(const vec3 &v)
		{
			// The weights add up to 0.99, so a grey of 1 gives 0.99.
			return 0.33f * (v.x + v.y + v.z);
		}
	}

	float CalcTotalLight(AtmosphereModel &atmosphere, const TotalLightInputs &in)
	{
		const vec3 &toSun = in.directionToSun, &toMoon = in.directionToMoon;
		vec3 sunlight = atmosphere.GetSunlight(2.0f, in.sunIrradiance, toSun, in.haze) / 25.0f;
		sunlight = sunlight * CalcSunVisibleFraction(toSun, atmosphere.GetSunRadiusArcMinutes(), toMoon,
													 atmosphere.GetMoonRadiusArcMinutes());
		const float S = Mean3(sunlight);
		const vec3 moonlight = atmosphere.GetMoonlight(0.0f, toMoon, toSun, in.haze) * in.sunIrradiance * in.moonColour;
		const float M = Mean3(moonlight);
		const float T = Mean3(ToVec3(in.starlight));
		const float4 irradiance(in.sunIrradiance.x, in.sunIrradiance.y, in.sunIrradiance.z, 0.0f);
		const float4 skylight = atmosphere.GetAmbientLight(in.wavelengthsNm, 2.0f, irradiance, in.moonColour, in.starlight,
														   toSun, toMoon, in.haze, in.overcast);
		const float K = Mean3(ToVec3(skylight));
		const float total = K + T + 1e-23f + M + S;
		// The lower bound keeps the level above zero, which BrightnessFactorOf may raise to a
		// negative power: level 100 with power 0.5 gives 100^-0.5 = 0.1.
		return std::clamp(total, 1e-16f, 1e16f);
	}

	float BrightnessFactorOf(AtmosphereModel &atmosphere, const TotalLightInputs &in, float brightnessPower)
	{
		// The exponent would be 0 here, so the atmosphere queries are skipped.
		if (brightnessPower == 1.0f)
			return 1.0f;
		return std::pow(CalcTotalLight(atmosphere, in), brightnessPower - 1.0f);
	}
}
