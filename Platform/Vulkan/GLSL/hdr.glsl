#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Tone mapping of the HDR image: exposure and gamma, the infra-red view,
// and the bright pass and downscale of the glow chain.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "HdrConstants.sl"
#include "PackedColour.glsl"

TEXTURE_BINDING(0) uniform texture2D imageTexture;
TEXTURE_BINDING(1) uniform texture2DMS imageTextureMS;
TEXTURE_BINDING(2) uniform utexture2D glowTexture; // RGB9E5 in R_32_UINT, written by the glow blur
SAMPLER_BINDING(1) uniform sampler clampSamplerState; // the platform-wide sampler of this name sits at slot 1

#ifdef VANTO_VERTEX_SHADER
layout(location = 0) out vec2 texCoords;

void VS_Main()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoords);
	texCoords += offset;
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) in vec2 texCoords;
layout(location = 0) out vec4 outColour;

vec4 ExposureGamma(vec4 c)
{
	c.rgb = pow(max(c.rgb * exposure, vec3(0.0)), vec3(gamma));
	return c;
}

vec4 ReadImage()
{
	return texture(sampler2D(imageTexture, clampSamplerState), texCoords);
}

vec4 ReadImageMS()
{
	ivec2 size = textureSize(sampler2DMS(imageTextureMS, clampSamplerState));
	ivec2 pos = clamp(ivec2(texCoords * vec2(size)), ivec2(0), size - 1);
	return texelFetch(sampler2DMS(imageTextureMS, clampSamplerState), pos, 0);
}

// Packed texels cannot be filtered by the sampler: unpack four and blend them.
vec4 Glow()
{
	ivec2 size = textureSize(glowTexture, 0);
	vec2 p = texCoords * vec2(size) - 0.5;
	ivec2 i = ivec2(floor(p));
	vec2 f = p - vec2(i);
	ivec2 top = size - 1;
	vec3 a = UnpackRgb9e5(texelFetch(glowTexture, clamp(i, ivec2(0), top), 0).r);
	vec3 b = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(1, 0), ivec2(0), top), 0).r);
	vec3 c = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(0, 1), ivec2(0), top), 0).r);
	vec3 d = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(1, 1), ivec2(0), top), 0).r);
	return vec4(mix(mix(a, b, f.x), mix(c, d, f.x), f.y), 0.0);
}

void PS_ExposureGamma() { outColour = ExposureGamma(ReadImage()); }
void PS_ExposureGammaMS() { outColour = ExposureGamma(ReadImageMS()); }
void PS_GlowExposureGamma() { outColour = ExposureGamma(ReadImage() + Glow()); }
void PS_GlowExposureGammaMS() { outColour = ExposureGamma(ReadImageMS() + Glow()); }

// Grey levels from the channels weighted by the infra-red integration factors.
vec4 InfraRed(vec4 c)
{
	float v = dot(c.rgb, infraredIntegrationFactors);
	return ExposureGamma(vec4(v, v, v, c.a));
}
void PS_InfraRed() { outColour = InfraRed(ReadImage()); }
void PS_InfraRedMS() { outColour = InfraRed(ReadImageMS()); }

// What exceeds the displayable range, averaged over the four texels of the half-size target.
void PS_BrightPass()
{
	vec4 sum = vec4(0.0);
	for (int i = 0; i < 4; i++)
	{
		vec2 d = (vec2(i & 1, i >> 1) - 0.5) * offset;
		sum += texture(sampler2D(imageTexture, clampSamplerState), texCoords - offset + d);
	}
	outColour = max(sum * 0.25 * exposure - 1.0, vec4(0.0));
}

void PS_Downscale2()
{
	outColour = texture(sampler2D(imageTexture, clampSamplerState), texCoords);
}
#endif
