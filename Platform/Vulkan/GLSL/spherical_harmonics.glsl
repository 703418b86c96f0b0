// Projection of a cubemap onto the spherical-harmonic basis, and texel
// queries of a cubemap read as a six-layer array.
#include "Bindings.glsl"
#include "CubeFace.glsl"
#include "SphericalHarmonicsConstants.sl"

struct SphericalHarmonicsSample
{
	vec4 direction;        // xyz
	vec4 shaderData;
	float coefficients[16];
};

TEXTURE_BINDING(0) uniform textureCube cubemapTexture;
TEXTURE_BINDING(2) uniform texture2DArray cubemapAsTexture2DArray;
SAMPLER_BINDING(4) uniform sampler cubeSamplerState;
STRUCTURED_BUFFER_BINDING(1) samplesBuffer { SphericalHarmonicsSample samples[]; };
RW_STRUCTURED_BUFFER_BINDING(0) samplesBufferRW { SphericalHarmonicsSample samplesRW[]; };
RW_STRUCTURED_BUFFER_BINDING(1) targetBuffer { vec4 targets[]; };

#ifdef VANTO_COMPUTE_SHADER
#if defined(CS_Jitter)
layout(local_size_x = 16) in;
#elif defined(CS_Encode)
layout(local_size_x = 64) in;
#else
layout(local_size_x = 1) in;
#endif

float Hash(uint n)
{
	n = (n << 13u) ^ n;
	n = n * (n * n * 15731u + 789221u) + 1376312589u;
	return float(n & 0x7fffffffu) / float(0x7fffffff);
}

// Stratified random directions over the sphere with their basis values.
void CS_Jitter()
{
	uint i = gl_GlobalInvocationID.x;
	if (int(i) >= numJitterSamples)
		return;
	uint a = i % uint(sqrtJitterSamples), b = i / uint(sqrtJitterSamples);
	float u = (float(a) + Hash(i * 2u + uint(randomSeed) * 7919u)) / float(sqrtJitterSamples);
	float v = (float(b) + Hash(i * 2u + 1u + uint(randomSeed) * 7919u)) / float(sqrtJitterSamples);
	float cosTheta = 1.0 - 2.0 * v;
	float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
	float phi = 6.28318531 * u;
	vec3 d = vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
	samplesRW[i].direction = vec4(d, 0.0);
	for (int k = 0; k < 16; k++)
		samplesRW[i].coefficients[k] = ShBasis(k, d);
}

float AreaElement(float x, float y)
{
	return atan(x * y, sqrt(x * x + y * y + 1.0));
}

// One group per coefficient (colour only): every thread integrates a share of a dense
// grid over the six faces, weighting each cell by its solid angle; the
// group then sums the shares. A grid this dense keeps the result within a
// fraction of a percent of a texel-by-texel integration.
const int kGrid = 64;
shared vec4 partial[64];
const float kWrittenCoefficientMark = 35.0;
void CS_Encode()
{
	int coefficient = int(gl_WorkGroupID.x);
	uint t = gl_LocalInvocationIndex;
	vec4 sum = vec4(0.0);
	float cell = 2.0 / float(kGrid);
	for (int n = int(t); n < 6 * kGrid * kGrid; n += 64)
	{
		int face = n / (kGrid * kGrid);
		int xy = n % (kGrid * kGrid);
		float x0 = -1.0 + float(xy % kGrid) * cell, y0 = -1.0 + float(xy / kGrid) * cell;
		float w = AreaElement(x0, y0) - AreaElement(x0, y0 + cell) - AreaElement(x0 + cell, y0) + AreaElement(x0 + cell, y0 + cell);
		vec3 d = normalize(FaceDirection(face, vec2(x0, y0) + 0.5 * cell));
		vec4 c = textureLod(samplerCube(cubemapTexture, cubeSamplerState), d, 0.0);
		sum += c * (w * ShBasis(coefficient, d));
	}
	partial[t] = sum;
	barrier();
	for (uint stride = 32u; stride > 0u; stride >>= 1)
	{
		if (t < stride)
			partial[t] += partial[t + stride];
		barrier();
	}
	// The fourth component marks the entry as written: readers skip any other.
	if (t == 0u && coefficient < numCoefficients)
		targets[coefficient] = vec4(partial[0].rgb, kWrittenCoefficientMark);
}

// One group per probe: the texel at probeStart + group position of one layer.
// The position comes from the host: a texel outside the cube is not read
// (a fetch there is undefined) and answers not-a-number, which refuses the query.
void CS_ProbeQuery()
{
	ivec3 pos = ivec3(probeStart.xy + ivec2(gl_WorkGroupID.xy), probeStart.z);
	ivec3 size = textureSize(sampler2DArray(cubemapAsTexture2DArray, cubeSamplerState), 0);
	vec4 c = vec4(uintBitsToFloat(0x7fc00000u));
	if (all(greaterThanEqual(pos, ivec3(0))) && all(lessThan(pos, size)))
		c = texelFetch(sampler2DArray(cubemapAsTexture2DArray, cubeSamplerState), pos, 0);
	targets[gl_WorkGroupID.y * uint(probeGridSize.x) + gl_WorkGroupID.x] = c;
}
#endif
