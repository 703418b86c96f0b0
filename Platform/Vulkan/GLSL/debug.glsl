#version 450
#extension GL_GOOGLE_include_directive : require
// Debug drawing: clears, textured and coloured quads, volume and cubemap views.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "DebugConstants.sl"

TEXTURE_BINDING(0) uniform texture2D imageTexture;
TEXTURE_BINDING(1) uniform texture3D volumeTexture;
TEXTURE_BINDING(2) uniform textureCube cubeTexture;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;

#ifdef VANTO_VERTEX_SHADER
layout(location = 0) out vec2 texCoords;

// The whole target, whatever rect holds (clears leave it zero).
void VS_FullQuad()
{
	vec2 corner = QuadCorner(gl_VertexIndex);
	texCoords = QuadTexCoord(corner);
	gl_Position = QuadClipPosition(corner, vec4(-1.0, -1.0, 2.0, 2.0));
}

void VS_Quad()
{
	vec2 corner = QuadCorner(gl_VertexIndex);
	texCoords = QuadTexCoord(corner);
	gl_Position = QuadClipPosition(corner, rect);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) in vec2 texCoords;
layout(location = 0) out vec4 colour;

vec4 ApplyGamma(vec4 c)
{
	if (gamma > 0.0 && gamma != 1.0)
		c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(gamma));
	return c;
}

void PS_Clear()
{
	colour = debugColour;
}

// Colour and depth together; the depth value travels in the first reserved float.
void PS_ClearBoth()
{
	colour = debugColour;
	gl_FragDepth = debugReserved0.x;
}

void PS_Untextured()
{
	colour = multiplier;
}

void PS_Textured()
{
	vec4 c = textureLod(sampler2D(imageTexture, clampSamplerState), texCoords, displayLod);
	colour = ApplyGamma(c * multiplier);
}

void PS_ShowVolume()
{
	vec4 c = textureLod(sampler3D(volumeTexture, clampSamplerState), vec3(texCoords, 0.5), displayLod);
	colour = ApplyGamma(c * multiplier);
}

// Latitude-longitude view of a cubemap.
void PS_ShowCubemap()
{
	float longitude = (texCoords.x * 2.0 - 1.0) * 3.14159265;
	float latitude = (0.5 - texCoords.y) * 3.14159265;
	vec3 dir = vec3(cos(latitude) * sin(longitude), sin(latitude), cos(latitude) * cos(longitude));
	vec4 c = textureLod(samplerCube(cubeTexture, clampSamplerState), dir, displayLod);
	colour = ApplyGamma(c * multiplier);
}

void PS_Copy()
{
	colour = textureLod(sampler2D(imageTexture, clampSamplerState), texCoords, 0.0);
}
#endif
