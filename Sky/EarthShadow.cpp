/*
 * Measures how the camera, and lines parallel to the sun direction around it, lie against the
 * shadow cylinder. Both calculations split a vector into parts along and across the sun direction
 * and compare the across part with the planet radius. GetEarthShadow puts the origin at the
 * planet's centre, while GetIlluminationTexel puts it at the camera and takes its axes from
 * GetSunFrame.
 */
#include "Sky/EarthShadow.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		vec3 ShadowCross(const vec3 &a, const vec3 &b)
		{
			return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
		}

		vec3 Unit(const vec3 &v, const vec3 &fallback)
		{
			const float l = length(v);
			// Zero, infinite and NaN lengths all take the fallback, so none of them is divided by.
			return l > 1e-12f && std::isfinite(l) ? v / l : fallback;
		}
	}

	void GetSunFrame(const vec3 &directionToSun, vec3 &x, vec3 &y, vec3 &z)
	{
		z = Unit(directionToSun, vec3(0.0f, 0.0f, 1.0f));
		x = Unit(ShadowCross(vec3(0.0f, 1.0f, 0.0f), z), vec3(1.0f, 0.0f, 0.0f));
		y = Unit(ShadowCross(z, x), vec3(0.0f, 1.0f, 0.0f));
	}

	EarthShadow GetEarthShadow(float altitudeKm, const vec3 &directionToSun, float planetRadiusKm)
	{
		EarthShadow e;
		const float R = std::max(planetRadiusKm, 1e-3f);
		e.planetRadiusKm = R;
		const vec3 d = Unit(directionToSun, vec3(0.0f, 0.0f, 1.0f));
		const vec3 P(0.0f, 0.0f, R + std::max(altitudeKm, 0.0f));
		const float along = dot(P, d);
		const vec3 across = P - d * along;
		const float acrossKm = length(across);
		e.cylinderNormal = Unit(across, vec3(0.0f, 0.0f, 1.0f));
		e.radiusOnCylinder = acrossKm / R;
		e.inShadow = along < 0.0f && acrossKm < R;
		if (d.z < 0.0f)
		{
			const float depression = std::asin(std::min(-d.z, 1.0f));
			e.terminatorDistanceKm = R * depression;
			// With R = 6000 and the sun 30 degrees down, the terminator is 3142 km away and this
			// height is 6000 / 0.866 - 6000 = 928 km.
			e.sunHeightKm = R / std::max(std::cos(depression), 1e-6f) - R;
		}
		return e;
	}

	vec4 GetIlluminationTexel(float u, float v, float altitudeKm, const vec3 &directionToSun, float planetRadiusKm, float maxFadeDistanceKm,
							  float illuminationFade)
	{
		vec3 x, y, z;
		GetSunFrame(directionToSun, x, y, z);
		const float R = std::max(planetRadiusKm, 1e-3f);
		const vec3 centre(0.0f, 0.0f, -(R + std::max(altitudeKm, 0.0f)));
		const float ox = (2.0f * u - 1.0f) * maxFadeDistanceKm - dot(centre, x);
		const float oy = (2.0f * v - 1.0f) * maxFadeDistanceKm - dot(centre, y);
		const float rho = std::sqrt(ox * ox + oy * oy) / R;
		if (rho >= 1.0f)
			return vec4(0.0f, -1000.0f, rho, illuminationFade);
		// Half the chord is taken off the centre's z, giving the end away from the sun: -2R for
		// rho = 0, the sun overhead and altitude 0.
		const float back = dot(centre, z) - R * std::sqrt(1.0f - rho * rho);
		return vec4(1.0f, back / std::max(maxFadeDistanceKm, 1e-3f), rho, illuminationFade);
	}
}
