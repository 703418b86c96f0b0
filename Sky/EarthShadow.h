#pragma once
// The planet's shadow as the sky renderer sees it from the camera: the
// shadow is a cylinder of the planet's radius behind the planet, along the
// direction away from the sun. Lengths in km; the camera stands altitudeKm
// above the ground, the planet's centre straight below it.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	struct EarthShadow
	{
		bool inShadow = false;
		// Unit vector from the cylinder's axis toward the camera, across the axis.
		crossplatform::vec3 cylinderNormal{0.0f, 0.0f, 1.0f};
		// The camera's distance from the axis over the planet radius.
		float radiusOnCylinder = 0.0f;
		// Along the ground to where the sun sets; kSunAboveHorizon while it is up.
		float terminatorDistanceKm = kSunAboveHorizon;
		float planetRadiusKm = 0.0f;
		// Height above the camera's ground point below which the sun is hidden.
		float sunHeightKm = 0.0f;

		static constexpr float kSunAboveHorizon = -1e23f;
	};

	EarthShadow GetEarthShadow(float altitudeKm, const crossplatform::vec3 &directionToSun, float planetRadiusKm);

	// The illumination buffer's texel at (u, v) in [0, 1]^2, as the shader
	// "illumination_buffer" computes it: the texel is the line along the sun
	// through the point (2u - 1, 2v - 1) x maxFadeDistanceKm of the plane across
	// the sun through the camera. x: 1 when the line crosses the shadow
	// cylinder; y: where along the line, toward the sun and over the maximum
	// fade distance, the shadow behind the planet ends (-1000 for none); z: the
	// line's distance from the axis over the planet radius; w: the fade.
	crossplatform::vec4 GetIlluminationTexel(float u, float v, float altitudeKm, const crossplatform::vec3 &directionToSun,
											 float planetRadiusKm, float maxFadeDistanceKm, float illuminationFade);
	// The sun frame: z toward the sun, x = (0, 1, 0) x z, y = z x x, each unit
	// length; a sun straight along y uses x = (1, 0, 0).
	void GetSunFrame(const crossplatform::vec3 &directionToSun, crossplatform::vec3 &x, crossplatform::vec3 &y, crossplatform::vec3 &z);
}
