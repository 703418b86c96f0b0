// The maths of the atmospherics renderer's volumes, named as their C++ twins
// in Sky/AtmosphericsMaths.cpp (which describes the volumes' layout). Pure
// functions: nothing here reads a resource. Shaders that read a view's
// scattering volume (the cloud raytrace, the composite) include this file for
// ScatteringVolumeTexCoord.
#ifndef VANTO_ATMOSPHERICS_MATHS_GLSL
#define VANTO_ATMOSPHERICS_MATHS_GLSL

#include "Phase.glsl"

const float kAtmosphericsTwoPi = 6.2831853;
const int kGodraySubsteps = 4;

vec3 ScatteringVolumeDirection(int i, int j, ivec3 g)
{
	float azimuth = kAtmosphericsTwoPi * float(i) / float(max(g.x, 1));
	float sinElevation = clamp(1.0 - 2.0 * float(j) / float(max(g.y - 1, 1)), -1.0, 1.0);
	float cosElevation = sqrt(max(0.0, 1.0 - sinElevation * sinElevation));
	return vec3(sin(azimuth) * cosElevation, cos(azimuth) * cosElevation, sinElevation);
}

float ScatteringVolumeDistanceKm(int k, int depth, float maxDistanceKm)
{
	float f = float(k) / float(max(depth - 1, 1));
	return maxDistanceKm * f * f;
}

// Sample the volume with a sampler that repeats in u and clamps in v and w.
vec3 ScatteringVolumeTexCoord(vec3 direction, float distanceKm, float maxDistanceKm, ivec3 g)
{
	float azimuth = (direction.x != 0.0 || direction.y != 0.0) ? atan(direction.x, direction.y) : 0.0;
	if (azimuth < 0.0)
		azimuth += kAtmosphericsTwoPi;
	float sinElevation = clamp(direction.z / max(length(direction), 1e-30), -1.0, 1.0);
	float v = 0.5 * (1.0 - sinElevation);
	float w = maxDistanceKm > 0.0 ? sqrt(clamp(distanceKm / maxDistanceKm, 0.0, 1.0)) : 0.0;
	return vec3(azimuth / kAtmosphericsTwoPi + 0.5 / float(g.x), (v * float(g.y - 1) + 0.5) / float(g.y),
				(w * float(g.z - 1) + 0.5) / float(g.z));
}

vec2 FadeTexCoord(float distanceKm, float sinElevation, float maxDistanceKm)
{
	float u = maxDistanceKm > 0.0 ? sqrt(clamp(distanceKm / maxDistanceKm, 0.0, 1.0)) : 0.0;
	return vec2(u, 0.5 * (1.0 - clamp(sinElevation, -1.0, 1.0)));
}

vec3 InscatterPhaseRatio(vec4 inscatter, float cosine, vec3 mieRayleighRatio, float hazeEccentricity)
{
	float multiplier = 0.0;
	float mieLight = inscatter.w, rayleighLight = inscatter.x - inscatter.w;
	if (mieLight > 0.0 && mieRayleighRatio.x > 0.0)
		multiplier = (rayleighLight > 1e-6 * inscatter.x ? mieLight / rayleighLight : 1e6) / mieRayleighRatio.x;
	float hg = HenyeyGreenstein(hazeEccentricity, cosine), rayleigh = RayleighPhase(cosine);
	return (mieRayleighRatio * multiplier * hg + rayleigh) / (mieRayleighRatio * multiplier + 1.0);
}

vec3 InscatterRadiance(vec4 inscatter, vec4 skylight, float cosine, vec3 mieRayleighRatio, float hazeEccentricity)
{
	return inscatter.xyz * InscatterPhaseRatio(inscatter, cosine, mieRayleighRatio, hazeEccentricity) + skylight.xyz;
}

float EarthShadowVisibility(vec3 offsetKm, float cameraAltitudeKm, vec3 toLight, float planetRadiusKm)
{
	vec3 p = offsetKm + vec3(0.0, 0.0, planetRadiusKm + cameraAltitudeKm);
	float along = dot(p, toLight);
	if (along >= 0.0)
		return 1.0;
	vec3 across = p - toLight * along;
	return dot(across, across) >= planetRadiusKm * planetRadiusKm ? 1.0 : 0.0;
}

vec2 GodraysColumnOffset(int x, int y, int nx, int ny, float rangeMetres)
{
	return vec2((float(x) + 0.5) / float(nx) * 2.0 - 1.0, (float(y) + 0.5) / float(ny) * 2.0 - 1.0) * rangeMetres;
}

float GodraysLayerAltitudeKm(int z, int depth, float cloudTopKm)
{
	return cloudTopKm * (float(z) + 0.5) / float(max(depth, 1));
}

vec2 CloudBaseCrossing(vec2 offsetMetres, float altitudeKm, float cloudBaseKm, vec3 shadowDirection)
{
	float rise = (cloudBaseKm - altitudeKm) * 1000.0 / max(shadowDirection.z, 1e-3);
	return offsetMetres + shadowDirection.xy * rise;
}

vec3 CloudUnitCoordinates(mat4 cloudShadowMatrix, vec3 worldMetres)
{
	return (cloudShadowMatrix * vec4(worldMetres, 1.0)).xyz;
}

bool OutsideLayer(vec3 unit, bool wrap)
{
	return !wrap && (unit.x < 0.0 || unit.x > 1.0 || unit.y < 0.0 || unit.y > 1.0);
}

#endif
