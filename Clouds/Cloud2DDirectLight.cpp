// The 2D cloud layer's direct light against the light's elevation, from the sky.
#include "Clouds/Cloud2DDirectLight.h"

#include "Sky/AtmosphereOptics.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::clouds
{
	using crossplatform::vec2;
	using crossplatform::vec3;

	namespace
	{
		float AngleBetween(const vec3 &a, const vec3 &b)
		{
			const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
			const float c = la > 0.0f && lb > 0.0f ? (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb) : 1.0f;
			return std::acos(std::clamp(c, -1.0f, 1.0f));
		}

		// The shares of the sunlight and the moonlight that the scattering,
		// which takes its direction from the sky's light, may use: the sky
		// turns its light from the sun to the moon along the arc between them
		// (just below the horizon), and moonlight in the sun's direction, or
		// sunlight in the moon's, would come from where neither is. Both
		// wholly where they stand together.
		vec2 LightShares(const vec3 &light, const vec3 &sun, const vec3 &moon)
		{
			const float arc = AngleBetween(sun, moon);
			if (arc < 1e-3f)
				return vec2(1.0f, 1.0f);
			const float sunShare = std::clamp(1.0f - AngleBetween(light, sun) / arc, 0.0f, 1.0f);
			return vec2(sunShare, 1.0f - sunShare);
		}
	}

	float ElevationAgainst(const vec3 &direction, const vec3 &up)
	{
		const float l = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
		const float s = l > 0.0f ? (direction.x * up.x + direction.y * up.y + direction.z * up.z) / l : 0.0f;
		return std::asin(std::clamp(s, -1.0f, 1.0f));
	}

	vec3 UpForLightElevation(const vec3 &directionToLight, float elevation)
	{
		const float horizontal = std::sqrt(directionToLight.x * directionToLight.x + directionToLight.y * directionToLight.y);
		// A light at the zenith or nadir has every azimuth: tilt along x.
		const vec3 across = horizontal > 1e-6f ? vec3(directionToLight.x / horizontal, directionToLight.y / horizontal, 0.0f) : vec3(1.0f, 0.0f, 0.0f);
		const float tilt = elevation - ElevationAgainst(directionToLight, vec3(0.0f, 0.0f, 1.0f));
		const float c = std::cos(tilt), s = std::sin(tilt);
		return vec3(s * across.x, s * across.y, c);
	}

	bool Cloud2DDirectLightInputs::SameAs(const Cloud2DDirectLightInputs &other) const
	{
		// Bit for bit: a NaN is never the same, and -0 is not 0.
		static_assert(sizeof(Cloud2DDirectLightInputs) == 4 * sizeof(float) + 15 * sizeof(float), "no padding");
		return std::memcmp(this, &other, sizeof(*this)) == 0;
	}

	Cloud2DDirectLightInputs Cloud2DDirectLightInputsOf(sky::SkyInterface &sky, float altitudeKm)
	{
		Cloud2DDirectLightInputs in;
		in.light = sky.GetDirectionToLight();
		in.sun = sky.GetDirectionToSun();
		in.moon = sky.GetDirectionToMoon();
		in.timeDays = sky.GetTime();
		in.subdivisionGeneration = sky.GetSubdivisionGeneration();
		in.altitudeKm = altitudeKm;
		in.horizonElevation = sky.GetHorizonElevation(altitudeKm);
		const int n = Cloud2DDirectLightTable::kTexels;
		const float minElevation = in.horizonElevation - Cloud2DDirectLightTable::kBelowHorizon;
		const vec3 up = UpForLightElevation(in.light, sky::LightPathColumnElevation(n - 1, n, minElevation));
		sky.GetDirectLightsWithUp(altitudeKm, &up, &in.lastSunlight, &in.lastMoonlight, 1);
		return in;
	}

	void MakeCloud2DDirectLightTable(sky::SkyInterface &sky, float altitudeKm, Cloud2DDirectLightTable &table)
	{
		const vec3 light = sky.GetDirectionToLight(), sun = sky.GetDirectionToSun(), moon = sky.GetDirectionToMoon();
		const int n = Cloud2DDirectLightTable::kTexels;
		table.minElevation = sky.GetHorizonElevation(altitudeKm) - Cloud2DDirectLightTable::kBelowHorizon;
		std::vector<vec3> ups(size_t(n), vec3(0.0f, 0.0f, 0.0f)), moonlight(size_t(n), vec3(0.0f, 0.0f, 0.0f));
		for (int j = 0; j < n; j++)
			ups[size_t(j)] = UpForLightElevation(light, sky::LightPathColumnElevation(j, n, table.minElevation));
		table.texels.assign(size_t(n), vec3(0.0f, 0.0f, 0.0f));
		// Only the body the light is: the other's light is not used.
		const vec2 share = LightShares(light, sun, moon);
		sky.GetDirectLightsWithUp(altitudeKm, ups.data(), share.x > 0.0f ? table.texels.data() : nullptr, share.y > 0.0f ? moonlight.data() : nullptr, n);
		for (int j = 0; j < n; j++)
			table.texels[size_t(j)] = share.x * table.texels[size_t(j)] + share.y * moonlight[size_t(j)];
	}
}
