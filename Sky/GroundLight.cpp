#include "Sky/GroundLight.h"

#include "Math/Constants.h"
#include "Sky/AirLightDirection.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	using crossplatform::vec2;
	using crossplatform::vec3;

	// The hemisphere's quadrature: the sky's radiance is smooth in azimuth
	// (the phase functions) and weighted by the sine of the elevation,
	// which quiets the bright horizon.
	static constexpr int kSineSteps = 16, kAzimuthSteps = 16;
	using math::kPiF;

	static float GroundDot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

	vec3 SkyIrradianceOnLevelGround(SkyKeyframer &sky, float altitudeKm)
	{
		const float maxKm = sky.GetMaxDistanceKm();
		// The phase the composite gives the tables' inscatter.
		const vec3 toLight = AirLightDirection(sky.GetDirectionToSun(), sky.GetDirectionToMoon());
		const float4 ratio = sky.GetMieRayleighRatio();
		const vec2 mieRatioOverRed(ratio.x > 0.0f ? ratio.y / ratio.x : 1.0f, ratio.x > 0.0f ? ratio.z / ratio.x : 1.0f);
		const float g = sky.GetHazeEccentricity();
		// E = integral over the sine s of the elevation and the azimuth of L s.
		vec3 sum(0.0f, 0.0f, 0.0f);
		for (int i = 0; i < kSineSteps; i++)
		{
			const float s = (float(i) + 0.5f) / float(kSineSteps), c = std::sqrt(std::max(0.0f, 1.0f - s * s));
			const float elevation = std::asin(s);
			const float4 insc = sky.LookupInscatter(true, altitudeKm, elevation, maxKm);
			const float4 skyl = sky.LookupSkylight(altitudeKm, elevation, maxKm);
			vec3 ring = vec3(skyl.x, skyl.y, skyl.z) * (2.0f * kPiF);
			for (int j = 0; j < kAzimuthSteps; j++)
			{
				const float a = 2.0f * kPiF * (float(j) + 0.5f) / float(kAzimuthSteps);
				const vec3 view(c * std::cos(a), c * std::sin(a), s);
				ring = ring + PhaseWeightedInscatter(insc, skyl.w, GroundDot(view, toLight), mieRatioOverRed, g) * (2.0f * kPiF / float(kAzimuthSteps));
			}
			sum = sum + ring * (s / float(kSineSteps));
		}
		return sum;
	}

	GroundLight GetGroundLight(SkyKeyframer &sky, float albedo)
	{
		return GetGroundLight(sky, vec3(albedo, albedo, albedo));
	}

	GroundLight GetGroundLight(SkyKeyframer &sky, const vec3 &albedo)
	{
		GroundLight light;
		const float t = sky.GetTime();
		const vec3 perSteradian = albedo / kPiF;
		light.toSun = sky.GetDirectionToSun();
		light.sunlight = sky.GetSunlightAt(t, 0.0f) * perSteradian;
		// The moon's beam meets all the ground seen at the angle it meets the ground below.
		const vec3 toMoon = sky.GetDirectionToMoon();
		const vec3 moon = sky.GetMoonlightAt(t, 0.0f) * std::max(toMoon.z, 0.0f);
		light.diffuse = (SkyIrradianceOnLevelGround(sky, 0.0f) + moon) * perSteradian;
		return light;
	}

	vec3 GroundAlbedoOf(const vec3 &groundColour)
	{
		// Written so that a channel that is not a number counts as none.
		auto held = [](float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; };
		const vec3 albedo(held(groundColour.x), held(groundColour.y), held(groundColour.z));
		if (albedo.x > 0.0f || albedo.y > 0.0f || albedo.z > 0.0f)
			return albedo;
		return vec3(kGroundAlbedo, kGroundAlbedo, kGroundAlbedo);
	}

	float DistanceToGround(const vec3 &direction, float altitudeKm, float planetRadiusKm)
	{
		if (!(direction.z < 0.0f))
			return -1.0f;
		if (!(altitudeKm > 0.0f))
			return 0.0f;
		// The nearer crossing of the sphere of the planet's radius.
		const double r = double(planetRadiusKm) + altitudeKm, R = planetRadiusKm;
		const double b = r * double(direction.z), c = (r - R) * (r + R);
		const double d = b * b - c;
		if (d < 0.0)
			return -1.0f;
		return float(c / (-b + std::sqrt(d)));
	}

	vec3 GroundRadiance(const GroundLight &light, const vec3 &direction, float distanceKm, float altitudeKm, float planetRadiusKm,
						float sunVisibility)
	{
		const vec3 centreToPoint = vec3(0.0f, 0.0f, planetRadiusKm + std::max(altitudeKm, 0.0f)) + direction * std::max(distanceKm, 0.0f);
		const vec3 normal = centreToPoint / std::sqrt(GroundDot(centreToPoint, centreToPoint));
		return light.sunlight * (std::max(GroundDot(normal, light.toSun), 0.0f) * sunVisibility) + light.diffuse;
	}
}
