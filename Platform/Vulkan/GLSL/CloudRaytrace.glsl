// The light of a cloud layer along one view ray, in radiometric units: the
// radiance the clouds send toward the camera and the transmittance of the
// layer along the ray. The CPU twin is Clouds/CloudRaytrace.cpp, with the
// same names, arithmetic and order, so the two can be compared texel for
// texel.
//
// The march runs in km from the camera through the slab between the layer's
// base and top, no further than the host's geometry and the largest cloud
// distance. Its natural step moves at most one grid step (the per-view step
// scales) along any axis; a longer path takes the step count of steps,
// crowded toward the camera. Each step:
//   - samples the combined volume (density, optical depth toward the light,
//     optical depth straight up) at a point displaced by the edge noise and
//     erodes the density with the small Worley volume;
//   - scatters the light of the sun, or of the moon once the sun is well
//     below the horizon, with a dual-lobe Henyey-Greenstein phase function
//     and a few octaves of multiple scattering (each octave half the
//     extinction toward the sun and half the eccentricity) and the light
//     diffused through the cloud above, and the sky's ambient light as
//     much of it as diffuses down to the point;
//   - integrates the scattered light over the step exactly for a constant
//     source (energy-conserving), and stops when the layer is opaque.
// Steps whose samples lie in a cell of the map of empty cells (clouds.glsl)
// are stepped over: they would find no density and add nothing, so the CPU
// twin, which takes them all, gives the same result.
// The result is then seen through the air between the camera and the
// cloud: the loss at the clouds' mean distance and the inscatter (with its
// phase functions toward the view) and skylight of that path where the
// clouds hide the sky behind; the composite adds the air beyond only where
// the clouds let the sky through, so the air is counted once.
#ifndef VANTO_CLOUD_RAYTRACE_GLSL
#define VANTO_CLOUD_RAYTRACE_GLSL

#include "Phase.glsl"
#include "CloudOpticalDepth.glsl"

const float kCloudPi = 3.14159265;
// The back lobe of the phase function: its eccentricity and its share.
const float kBackLobeEccentricity = -0.3;
const float kBackLobeWeight = 0.2;
// Octaves of multiple scattering after the single scattering (three:
// SunScatteringLobes and SunScattering write them out, each octave half the
// extinction of the one before), and the factor each applies to the
// eccentricity.
const float kOctaveEccentricity = 0.5;
// Below this transmittance the layer hides everything behind.
const float kOpaqueTransmittance = 0.003;
// Where the rain map says it rains, the cloud holds this much more water
// and scatters this much less of its light.
const float kRainExtinctionGain = 1.0;
const float kRainDarkening = 0.5;
// The sun's height (the z of its direction) below which the moon lights the layer.
const float kSunToMoonHeight = -0.195;


float DualLobePhase(float g, float cosine)
{
	return mix(HenyeyGreenstein(g, cosine), HenyeyGreenstein(kBackLobeEccentricity, cosine), kBackLobeWeight);
}

// The phase functions of the single scattering and of the octaves of
// SunScattering along a ray, each octave's already times its weight (the
// weights (indirect / 2)^n): they depend on the ray's direction alone, so a
// march works them out once, not at every step.
vec4 SunScatteringLobes(float cosine, float g, float indirect)
{
	// The three octaves written out, no vector indexed by a loop counter:
	// the CPU twin's products in its order.
	float octaveWeight = 0.5 * clamp(indirect, 0.0, 1.0);
	float w1 = octaveWeight, w2 = w1 * octaveWeight, w3 = w2 * octaveWeight;
	float g1 = g * kOctaveEccentricity, g2 = g1 * kOctaveEccentricity, g3 = g2 * kOctaveEccentricity;
	return vec4(DualLobePhase(g, cosine), w1 * DualLobePhase(g1, cosine), w2 * DualLobePhase(g2, cosine), w3 * DualLobePhase(g3, cosine));
}

// The sunlight that one unit of scattering sends toward the camera, per
// unit of the sun's irradiance, after the light crossed sunOpticalDepth of
// cloud: single scattering (scaled by direct), the octaves (each scaled by a
// further indirect / 2), and the light that thick cloud diffuses, the part
// of the diffuse transmittance that is no longer direct, leaving each point
// as evenly as a Lambertian flux (1 / pi), scaled by indirect. lobes are
// SunScatteringLobes' for the same direction, asymmetry and indirect.
float SunScattering(vec4 lobes, float g, float sunOpticalDepth, float direct, float indirect)
{
	float tau = max(sunOpticalDepth, 0.0);
	// The octaves' extinctions are 1/2, 1/4 and 1/8 of the light's: one
	// exponential, squared up to the others.
	float t3 = exp(-tau * 0.125), t2 = t3 * t3, t1 = t2 * t2;
	float sunTransmittance = t1 * t1;
	float sum = lobes.x * sunTransmittance;
	sum += lobes.y * t1;
	sum += lobes.z * t2;
	sum += lobes.w * t3;
	sum += clamp(indirect, 0.0, 1.0) * max(DiffuseTransmittance(tau, g) - sunTransmittance, 0.0) / kCloudPi;
	return direct * sum;
}

// The light whose optical depth the layer's volumes hold, the sky's light
// direction: the sun until it is 0.2 below the horizon, then the moon (the
// sky turns between them over 0.01 of the sun's height; the switch lies
// half way). Its light is the table's sunlight and moonlight together.
vec3 CloudLightDirection(vec3 toSun, vec3 toMoon)
{
	return toSun.z >= kSunToMoonHeight ? toSun : toMoon;
}

// A per-texel offset in (0, 1) of the first sample, the same on every frame:
// the 4x4 ordered pattern of Clouds/CloudRaytrace.cpp, whose 2x2 texels
// spread their offsets over the step for the composite's filter to average.
float DitherOffset(uvec3 texel)
{
	uint a = (texel.x ^ texel.y) & 3u, b = texel.y & 3u;
	uint rank = (a & 1u) << 3 | (b & 1u) << 2 | (a & 2u) | (b & 2u) >> 1;
	return (float(rank) + 0.5) / 16.0;
}

// The part of the ray (km from the camera) inside the slab between base and
// top; false when it misses.
bool LayerSegment(vec3 cameraKm, vec3 direction, float baseKm, float topKm, out float t0, out float t1)
{
	// A level ray lies in the slab all along or misses it. Selects, not
	// branches: the camera's height alone decides the level case.
	bool level = abs(direction.z) < 1e-6;
	bool inSlab = all(bvec2(cameraKm.z >= baseKm, cameraKm.z <= topKm));
	float dz = level ? 1.0 : direction.z;
	float a = (baseKm - cameraKm.z) / dz, b = (topKm - cameraKm.z) / dz;
	float far = inSlab ? 1e9 : 0.0;
	t0 = level ? 0.0 : max(min(a, b), 0.0);
	t1 = level ? far : max(a, b);
	return level ? inSlab : t1 > t0;
}

// The length of a step that moves at most (h, h, s) km along the axes.
float NaturalStepKm(vec3 direction, vec3 stepScalesKm)
{
	vec3 perStep = abs(direction) / max(stepScalesKm, vec3(1e-6));
	return 1.0 / max(max(perStep.x, perStep.y), max(perStep.z, 1e-6));
}

// A path within kMarchStepSlack of a step over a whole number of natural steps
// takes that number: paths through the layer's whole depth are a whole number
// of steps long, and the ratio's rounding differs from device to device.
const float kMarchStepSlack = 1e-3;

int MarchStepCount(float lengthKm, float naturalStepKm, int maxSteps)
{
	return clamp(int(ceil(lengthKm / naturalStepKm - kMarchStepSlack)), 1, max(maxSteps, 1));
}

// Whether n steps are longer than the natural step (n was capped).
bool MarchCrowded(float lengthKm, float naturalStepKm, int n)
{
	return lengthKm / naturalStepKm - kMarchStepSlack > float(n);
}

// Sample i of n along a path of lengthKm from t0: evenly spaced, or, when
// even steps would be longer than the natural step, crowded toward the
// camera (spacing growing with the square of the index), where the clouds
// cover the most of the view. The sample lies dither of the way through its step.
void MarchStep(int i, int n, float dither, bool crowded, float t0, float lengthKm, out float t, out float ds)
{
	float a = float(i) / float(n), b = float(i + 1) / float(n), m = (float(i) + dither) / float(n);
	if (crowded)
	{
		a *= a;
		b *= b;
		m *= m;
	}
	t = t0 + lengthKm * m;
	ds = lengthKm * (b - a);
}

// The first step of MarchStep's whose sample lies at or beyond leaveKm;
// n when none does.
int FirstMarchStepFrom(float leaveKm, int n, float dither, bool crowded, float t0, float lengthKm)
{
	float x = clamp((leaveKm - t0) / max(lengthKm, 1e-9), 0.0, 1.0);
	x = crowded ? sqrt(x) : x;
	return clamp(int(ceil(x * float(n) - dither)), 0, n);
}

// The map of empty cells: cells of this many texels a side of the combined
// volume, and how many empty cells a march crosses before each sample.
const int kEmptyCellTexels = 2;
const int kEmptyCellsPerStep = 4;

// The light-table coordinate of an altitude (texel centres at (x + 0.5) / W).
float LightTableCoordinate(float altitudeKm, float tableScaleKm, float tableOffsetKm)
{
	return (altitudeKm - tableOffsetKm) / max(tableScaleKm, 1e-6);
}


// Erosion of a density by a Worley value: strongest where the cloud is thin.
float ErodeDensity(float density, float worley, float strength)
{
	float e = clamp(strength, 0.0, 1.0) * worley * (1.0 - density);
	return e < 1.0 ? clamp((density - e) / (1.0 - e), 0.0, 1.0) : 0.0;
}

#endif
