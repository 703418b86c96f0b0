// The planet's shadow seen from the camera's altitude (slot 9, 64 bytes),
// shared with the engine's EarthShadowConstants record.
#ifndef EARTH_SHADOW_CONSTANTS_SL
#define EARTH_SHADOW_CONSTANTS_SL

CONSTANT_BUFFER(EarthShadowConstants, 9)
{
	vec3 sunDirection;               // 0
	float radiusOnCylinder;          // 12
	vec3 cylinderNormal;             // 16
	float maxFadeDistanceOverRadius; // 28
	vec2 shadowTableParams;          // 32: (180, number of elevations)
	float normalizedSunHeight;       // 40
	float illuminationFade;          // 44
	vec4 earthShadowReserved;        // 48
};

#endif
