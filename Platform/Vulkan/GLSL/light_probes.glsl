// Light probes: a cubemap mip filtered from the mip above it for the mip's
// roughness, and the irradiance of spherical-harmonic coefficients.
#include "Bindings.glsl"
#include "QuadPass.glsl"
#include "CubeFace.glsl"
#include "LightProbeConstants.sl"
#include "SphericalHarmonicsConstants.sl"

TEXTURE_BINDING(0) uniform textureCube sourceCubemap;
STRUCTURED_BUFFER_BINDING(1) basisBuffer { vec4 coefficients[]; };
SAMPLER_BINDING(4) uniform sampler cubeSamplerState;

const float kPi = 3.14159265;

// A face is drawn whole (VS_FullQuad); texCoords run with its texels.
#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

vec2 Hammersley(uint i, uint n)
{
	return vec2(float(i) / float(n), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

// Any two axes perpendicular to n.
void TangentFrame(vec3 n, out vec3 t, out vec3 b)
{
	vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
	t = normalize(cross(up, n));
	b = cross(n, t);
}

vec4 Source(vec3 dir)
{
	// The bound view holds only the source mip.
	return textureLod(samplerCube(sourceCubemap, cubeSamplerState), dir, 0.0);
}

// The source seen through a GGX lobe of the roughness about n, with the
// usual assumption that the view and reflection directions equal n.
vec4 FilterGgx(vec3 n, float rough)
{
	const uint kSamples = 128u;
	float a = max(rough * rough, 1e-4);
	vec3 t, b;
	TangentFrame(n, t, b);
	vec4 sum = vec4(0.0);
	float weight = 0.0;
	for (uint i = 0u; i < kSamples; i++)
	{
		vec2 xi = Hammersley(i, kSamples);
		float phi = 2.0 * kPi * xi.x;
		float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
		float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
		vec3 h = t * (sinTheta * cos(phi)) + b * (sinTheta * sin(phi)) + n * cosTheta;
		vec3 l = 2.0 * dot(n, h) * h - n;
		float nDotL = dot(n, l);
		if (nDotL > 0.0)
		{
			sum += Source(l) * nDotL;
			weight += nDotL;
		}
	}
	return weight > 0.0 ? sum / weight : Source(n);
}

// Fully rough: the cosine-weighted average over the hemisphere about n.
vec4 FilterCosine(vec3 n)
{
	const uint kSamples = 256u;
	vec3 t, b;
	TangentFrame(n, t, b);
	vec4 sum = vec4(0.0);
	for (uint i = 0u; i < kSamples; i++)
	{
		vec2 xi = Hammersley(i, kSamples);
		float phi = 2.0 * kPi * xi.x;
		float sinTheta = sqrt(xi.y);
		float cosTheta = sqrt(max(0.0, 1.0 - xi.y));
		sum += Source(t * (sinTheta * cos(phi)) + b * (sinTheta * sin(phi)) + n * cosTheta);
	}
	return sum / float(kSamples);
}

// Fills one face of mip `mip` from the mip above: SMOOTH copies, GENERAL
// filters with the GGX lobe of `roughness`, ROUGH takes the cosine lobe.
// BLEND writes `alpha` for the blend state to mix with what the face holds.
void PS_MipFromRoughness()
{
	vec3 n = normalize(FaceDirection(face, texCoords * 2.0 - 1.0));
#if defined(SMOOTH)
	vec4 c = Source(n);
#elif defined(GENERAL)
	vec4 c = FilterGgx(n, roughness);
#else
	vec4 c = FilterCosine(n);
#endif
#ifdef BLEND
	c.a = alpha;
#endif
	colour = c;
}

// Convolution of the clamped cosine in spherical-harmonic band l.
float CosineLobeBand(int l)
{
	if (l == 0)
		return kPi;
	if (l == 1)
		return 2.0 * kPi / 3.0;
	if (l == 2)
		return kPi / 4.0;
	return 0.0;
}

// Irradiance over pi (the radiance a white diffuse surface would reflect) of
// the coefficients in the direction of this texel of the face.
void PS_IrradianceMap()
{
	vec4 p = invViewProj * vec4(texCoords.x * 2.0 - 1.0, 1.0 - texCoords.y * 2.0, 1.0, 1.0);
	vec3 dir = normalize(p.xyz / p.w);
	int bands = clamp(numSHBands, 0, 4);
	vec3 e = vec3(0.0);
	for (int l = 0; l < bands; l++)
		for (int m = -l; m <= l; m++)
		{
			int i = l * (l + 1) + m;
			e += CosineLobeBand(l) * coefficients[i].rgb * ShBasis(i, dir);
		}
	colour = vec4(max(e / kPi, vec3(0.0)), alpha);
}
#endif
