// The maths of the atmospherics renderer's volumes, named as their C++ twins
// in Sky/AtmosphericsMaths.cpp (which describes the volumes' layout). Pure
// functions: nothing here reads a resource. Shaders that read a view's
// scattering volume (the cloud raytrace, the composite) include this file for
// ScatteringVolumeTexCoord.
#ifndef VANTO_ATMOSPHERICS_MATHS_GLSL
#define VANTO_ATMOSPHERICS_MATHS_GLSL

#include "DeltaEddington.glsl"
#include "Phase.glsl"
#include "SkyFade.glsl"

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

vec3 InscatterRadiance(vec4 inscatter, vec4 skylight, float cosine, vec3 mieRayleighRatio, float hazeEccentricity)
{
	vec2 mieRatioOverRed = mieRayleighRatio.x > 0.0 ? mieRayleighRatio.yz / mieRayleighRatio.x : vec2(0.0);
	return PhaseWeightedInscatter(inscatter, skylight.w, cosine, mieRatioOverRed, hazeEccentricity) + skylight.xyz;
}

float DeckDirectTransmittance(float slantDepth, float g)
{
	g = clamp(g, -0.95, 0.95);
	return exp(-min((1.0 - g * g) * max(slantDepth, 0.0), 80.0));
}

float DeckDiffuseFlux(float slantDepth, float mu, float g)
{
	if (!(slantDepth > 0.0) || !(mu > 0.0))
		return 0.0;
	float direct = DeckDirectTransmittance(slantDepth, g);
	float reflected = min(DeltaEddingtonReflectance(slantDepth * mu, mu, clamp(g, -0.95, 0.95)), 1.0 - direct);
	return mu * max(1.0 - reflected - direct, 0.0);
}

// AtmosphereModel::GetLayerAverage: the overcast layer's (amount, base km,
// thickness km) mean shade between two altitudes.
float GetLayerAverage(vec3 layer, float h1Km, float h2Km)
{
	float amount = layer.x, base = layer.y, thickness = layer.z;
	float lo = min(h1Km, h2Km), hi = max(h1Km, h2Km);
	if (hi == lo)
	{
		float inside = amount * clamp((base + thickness - lo) / max(thickness, 1e-30), 0.0, 1.0);
		float below = lo <= base ? amount : 0.0;
		return thickness > 0.0 ? inside : below;
	}
	float tLo = min(max(lo - base, 0.0), max(thickness, 0.0)), tHi = min(max(hi - base, 0.0), max(thickness, 0.0));
	float fade = (tLo * tLo - tHi * tHi) / (2.0 * max(thickness, 1e-30));
	float fadeCorrection = thickness > 0.0 ? fade : 0.0;
	return amount * ((min(hi, base) - min(lo, base)) + (tHi - tLo) + fadeCorrection) / (hi - lo);
}

float FadesOvercastShade(vec3 layer, float cameraAltitudeKm, float sinElevation, float sampleKm, float tableKm, float planetRadiusKm)
{
	float h1 = cameraAltitudeKm + sampleKm * sinElevation, v = planetRadiusKm + h1;
	float across = tableKm * sqrt(max(1.0 - sinElevation * sinElevation, 0.0));
	float h2 = h1 + across * across / (sqrt(across * across + v * v) + v);
	return GetLayerAverage(layer, h1, h2);
}

const int kGodrayKnownBins = 4;

int GodraysKnownBin(int slice, int depth)
{
	return clamp((slice - 1) * kGodrayKnownBins / max(depth - 1, 1), 0, kGodrayKnownBins - 1);
}

float EarthShadowVisibility(vec3 offsetKm, float cameraAltitudeKm, vec3 toLight, float planetRadiusKm)
{
	vec3 p = offsetKm + vec3(0.0, 0.0, planetRadiusKm + cameraAltitudeKm);
	float along = dot(p, toLight);
	vec3 across = p - toLight * along;
	return any(bvec2(along >= 0.0, dot(across, across) >= planetRadiusKm * planetRadiusKm)) ? 1.0 : 0.0;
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
	return all(bvec2(!wrap, any(lessThan(unit.xy, vec2(0.0))) || any(greaterThan(unit.xy, vec2(1.0)))));
}

#endif
