#pragma once
// The planet's ground where a view ray below the horizon meets it, when no
// host geometry stands in front: a level Lambertian surface at sea level
// under the sun's beam, and the sky's and the moon's light, seen through
// the air's loss along the ray. The sky renderer's "ground" pass
// (sky_celestial.glsl, PS_Ground) is the shader twin of these functions.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	class SkyKeyframer;

	// The mean albedo of land: soil, rock and vegetation.
	constexpr float kGroundAlbedo = 0.2f;

	// What the ground gives back per unit of its albedo over pi, at the
	// keyframer's current time.
	struct GroundLight
	{
		// The sun's irradiance across its beam at the ground, times albedo / pi.
		crossplatform::vec3 sunlight;
		crossplatform::vec3 toSun;
		// The irradiance on level ground from the sky (the keyframer's
		// radiance over the upper hemisphere) and from the moon, times albedo / pi.
		crossplatform::vec3 diffuse;
	};

	GroundLight GetGroundLight(SkyKeyframer &sky, float albedo = kGroundAlbedo);
	// The same for an albedo of each channel.
	GroundLight GetGroundLight(SkyKeyframer &sky, const crossplatform::vec3 &albedo);

	// The albedo of a skylight cube's ground from the host's ground colour:
	// each channel held to 0 to 1, as a surface gives back no more light
	// than it receives; black, the colour a host gives when it names none,
	// keeps the mean land's.
	crossplatform::vec3 GroundAlbedoOf(const crossplatform::vec3 &groundColour);

	// The irradiance of the sky's radiance, as the composite shows it (the
	// tables' inscatter weighted by the phase functions, and the skylight),
	// on a level surface at the altitude.
	crossplatform::vec3 SkyIrradianceOnLevelGround(SkyKeyframer &sky, float altitudeKm);

	// Distance (km) along a unit direction from a camera at the altitude to
	// where it meets the ground; -1 when it does not (above the horizon).
	float DistanceToGround(const crossplatform::vec3 &direction, float altitudeKm, float planetRadiusKm);

	// The ground's radiance where it is met at that distance along the
	// direction: the surface's normal tilts with the planet's curve, and
	// sunVisibility of the sun's beam reaches it past the clouds.
	crossplatform::vec3 GroundRadiance(const GroundLight &light, const crossplatform::vec3 &direction, float distanceKm,
									   float altitudeKm, float planetRadiusKm, float sunVisibility = 1.0f);
}
