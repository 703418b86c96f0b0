#pragma once
// The maths of the celestial objects that the sky renderer draws: the sun
// disc's radiance, the stars' buffer elements and their footprint on the
// pixel grid, the lit fraction of the moon, the frame a planet's quad is
// drawn in, the planet's horizon and the rotation that carries the galactic background onto the
// sky. The shaders in Platform/Vulkan/GLSL/sky_celestial.glsl do the same
// per pixel; these are their CPU twins, used by the renderer to fill its
// constants and by the tests to check what the device drew.
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	struct Star;

	// Irradiance of the sun (in the sky model's units) to the mean radiance of
	// its disc: one over the disc's solid angle.
	constexpr float kSunIrradianceToRadiance = 14556.041f;
	// Linear limb-darkening coefficient of the visible sun.
	constexpr float kSunLimbDarkening = 0.6f;
	// Standard deviation, in pixels, of a star's footprint: wide enough that
	// the footprint's sum over the pixel grid stays 1 wherever the star falls.
	constexpr float kStarFootprintSigma = 0.6f;

	struct SunDisc
	{
		crossplatform::vec4 colour;	 // the disc's colour, its largest component at most 1
		float discBrightness = 0.0f; // mean radiance = colour x discBrightness
		float radiusScale = 1.0f;	 // the disc grows when its radiance is capped
	};

	// The disc of a sun of that irradiance, its radiance capped at
	// maxRadiance; with adjustRadius a capped disc grows so that it sends the
	// same light.
	SunDisc CalcSunDisc(const crossplatform::vec3 &irradiance, float maxRadiance, bool adjustRadius);
	// The sun's disc brightness limit for a drawing brightness: the disc
	// brightness at which the disc drawn at that brightness reaches 1.
	float CalcSunDiscClamp(float discBrightness, float brightness);
	// The largest value a colour target of the format keeps: 1 for the
	// formats that saturate there (display-referred), the largest finite
	// value of a small float format, FLT_MAX for 32-bit floats. A format not
	// known gets the half float's, finite in every float target.
	float LargestTargetValue(crossplatform::PixelFormat format);
	// The largest radiance of a disc pixel, before the brightness, drawn into
	// a target of the format: the disc's clamp where the target saturates at
	// 1 (the exposed disc keeps its colour instead of clipping to white),
	// else the target's largest value over the brightness, so that a disc
	// brighter than a half-float target holds is not written as infinity.
	float SunDiscTargetClamp(crossplatform::PixelFormat format, float discBrightness, float brightness);
	// Radiance at fraction r of the disc's radius, relative to the disc's
	// mean: 1 - u (1 - mu) over its mean 1 - u / 3, with mu the cosine at the
	// sun's surface. Zero outside the disc.
	float SunLimbDarkening(float r);

	// A blank catalogue row (no position, no magnitude): not a star.
	bool IsBlankStar(const Star &s);
	// Unit direction of a star in the equatorial frame.
	crossplatform::vec3 StarDirection(const Star &s);
	// The star buffer's element: xyz 100 x the direction, w min(1, e^-magnitude);
	// all zero for a blank row, which the shader draws nothing for.
	crossplatform::vec4 StarElement(const Star &s);
	// The star's flux relative to a magnitude-0 star, from its element's w:
	// 10^(-0.4 magnitude).
	float StarFlux(float w);
	// Weight of the pixel whose centre lies (dx, dy) pixels from the star:
	// a normalised Gaussian, so that the weights over the grid sum to 1.
	float StarFootprint(float dx, float dy);

	// Fraction of the moon's disc that the sun lights, seen from the
	// observer: (1 + cos(phase angle)) / 2, the phase angle being the angle
	// at the moon between the sun and the observer.
	float MoonIlluminatedFraction(const crossplatform::vec3 &toSun, const crossplatform::vec3 &toMoon);

	// The frame of a planet's quad: local z points along the direction, local
	// x and y span the disc. Null directions give identity.
	math::Matrix4x4 PlanetOrientation(const crossplatform::vec3 &direction);

	// The planet hides everything beyond the atmosphere below the horizon:
	// whether a world direction (z up) clears a horizon of that elevation's
	// sine (the sky keyframer's horizon elevation at the camera's altitude).
	bool AboveHorizon(const crossplatform::vec3 &direction, float horizonSine);

	// Row-vector rotation from galactic to equatorial coordinates (J2000): a
	// galactic direction times it is the equatorial direction.
	const math::Matrix4x4 &GalacticToEquatorial();
	// Texture coordinates of a galactic direction on the latitude-longitude
	// background: the galactic centre in the middle, longitude growing to the
	// left, the north galactic pole at the top.
	crossplatform::vec2 BackgroundTexCoord(const crossplatform::vec3 &galactic);
}
