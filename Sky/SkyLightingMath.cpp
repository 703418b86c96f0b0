/*
 * Stateless helpers for the sky's light. The dominant light turns between moon and sun by a share
 * taken from the sun's height, the eclipse fraction comes from the overlap of two discs, and the
 * rest pack haze settings and colour wavelengths.
 */
#include "Sky/SkyLightingMath.h"
#include "Math/Constants.h"
#include "Sky/SolarIrradiance.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	using crossplatform::vec3;

	vec3 SlerpDirection(const vec3 &a, const vec3 &b, float f)
	{
		float c = std::clamp(dot(a, b), -1.0f, 1.0f);
		float angle = std::acos(c) * f;
		// The part of b at right angles to a; the floor on its length avoids dividing by zero when
		// the directions coincide.
		vec3 r = b - a * c;
		r = r / std::max(length(r), 1e-4f);
		return a * std::cos(angle) + r * std::sin(angle);
	}

	float DominantLightSunShare(const vec3 &toSun)
	{
		// Halfway through the turn, a height of -0.195 gives a share of 0.5.
		return std::clamp((toSun.z + 0.2f) / 0.01f, 0.0f, 1.0f);
	}

	vec3 DominantLightDirection(const vec3 &toSun, const vec3 &toMoon)
	{
		return SlerpDirection(toMoon, toSun, DominantLightSunShare(toSun));
	}

	float CalcSunVisibleFraction(const vec3 &sunDirection, float sunRadiusArcMinutes, const vec3 &moonDirection,
								 float moonRadiusArcMinutes)
	{
		float c = dot(sunDirection, moonDirection);
		if (c < 0.0f)
			return 1.0f;
		if (c >= 1.0f)
			return 0.0f;
		float d = std::acos(c);
		float r = sunRadiusArcMinutes * math::kPiF / 180.0f / 60.0f;
		float R = moonRadiusArcMinutes * math::kPiF / 180.0f / 60.0f;
		// Cosines of the half angles that the overlap spans at the moon's and the sun's centre.
		// Above 1 the discs do not cross, so the test must come before acos.
		float l = (d * d + R * R - r * r) / (2.0f * d * R);
		float m = (d * d + r * r - R * R) / (2.0f * d * r);
		if (l > 1.0f || m > 1.0f)
			return 1.0f;
		float q = (-d + R + r) * (d + R - r) * (d - R + r) * (d + R + r);
		if (q < 0.0f)
			return 1.0f;
		// The lens where the two discs overlap.
		float A = R * R * std::acos(l) + r * r * std::acos(m) - 0.5f * std::sqrt(q);
		const float pi = math::kPiF;
		return (pi * r * r - A) / (pi * r * r);
	}

	HazeStruct MakeHazeStruct(const SkyKeyframe &k, const float4 &rayleigh, const float4 &baseOzone, float ozoneStrength)
	{
		HazeStruct h;
		h.haze = k.Haze;
		h.hazeBaseKm = k.HazeBaseKm;
		h.hazeScaleKm = k.HazeScaleKm;
		h.hazeEccentricity = k.HazeEccentricity;
		h.mie = k.Mie;
		h.rayleigh = rayleigh;
		h.ozone = baseOzone;
		h.ozoneStrength = ozoneStrength;
		h.seaLevelTemperatureK = k.SeaLevelTemperatureK;
		return h;
	}

	float4 GetDefaultColourWavelengthsNm()
	{
		return {630.0f, 540.0f, 450.0f, 0.0f};
	}

	vec3 GetSolarIrradianceRgb(const float4 &wavelengthsNm)
	{
		return {float(SolarIrradianceAtWavelength(wavelengthsNm.x)), float(SolarIrradianceAtWavelength(wavelengthsNm.y)),
				float(SolarIrradianceAtWavelength(wavelengthsNm.z))};
	}
}
