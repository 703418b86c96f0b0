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
