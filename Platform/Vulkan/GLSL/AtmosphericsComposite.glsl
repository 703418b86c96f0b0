// Pure functions of the frame's composite of clouds and air over a view,
// named as their C++ twins in Weather/AtmosphericsComposite.cpp so the two
// can be read side by side. Light is radiometric: radiance in, radiance out.
#ifndef VANTO_ATMOSPHERICS_COMPOSITE_GLSL
#define VANTO_ATMOSPHERICS_COMPOSITE_GLSL

#include "SkyFade.glsl"
#include "SkyScattering.glsl"

// Coordinates of the 2D fade tables for a distance (a fraction of the
// tables' maximum) and the sine of the view's elevation.
vec2 FadeTableCoordinates(float distanceFraction, float sineElevation)
{
	return vec2(sqrt(clamp(distanceFraction, 0.0, 1.0)), clamp(0.5 * (1.0 - sineElevation), 0.0, 1.0));
}

// Where the air in front of the target ends, as a fraction of the fade
// tables' length: at the host's surface, else where a view below the
// horizon meets the planet's ground (the tables' rays run on through the
// planet; the ground pass's distance, Sky/GroundLight.cpp), else at the
// tables' end. Without a planet radius, unchanged.
float AirDistanceFraction(vec3 view, float distanceFraction, bool surface, float altitudeKm, float planetRadiusKm, float maxDistanceKm)
{
	if (surface || !(planetRadiusKm > 0.0) || !(maxDistanceKm > 0.0) || !(view.z < 0.0))
		return distanceFraction;
	if (!(altitudeKm > 0.0))
		return 0.0;
	float groundKm = GetDistanceToSphereAtSine(clamp(view.z, -1.0, 1.0), altitudeKm, 0.0, planetRadiusKm);
	return groundKm < 0.0 ? distanceFraction : min(distanceFraction, groundKm / maxDistanceKm);
}

// What the composite adds to the target (rgb) and multiplies it by (a):
// clouds in front with their transmittance, then the air in front of the
// target. A surface is faded by the air's loss; the sky's celestial
// background arrives already faded by the air, so only the clouds dim it.
// The multiplier is one number for the three channels: the loss's mean.
// The added radiance is scaled by the exposure, as the celestial background
// below it was, so that stars and the night sky keep their proportion.
vec4 CompositeOver(vec4 cloud, vec3 loss, vec3 inscatter, bool surface, float exposure)
{
	float transmittance = clamp(cloud.a, 0.0, 1.0);
	float airLoss = surface ? (loss.r + loss.g + loss.b) / 3.0 : 1.0;
	return vec4(exposure * (cloud.rgb + transmittance * inscatter), transmittance * airLoss);
}

#endif
