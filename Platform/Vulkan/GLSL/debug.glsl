// Debug drawing: clears, textured and coloured quads, volume, cubemap and
// depth views, the cubemap sphere, mip copies, fast compute clears and texel
// queries.
#include "Bindings.glsl"
#include "DebugConstants.sl"
#include "QuadPass.glsl"
#include "PackedColour.glsl"
#include "SkyFade.glsl"

TEXTURE_BINDING(0) uniform texture2D imageTexture;
TEXTURE_BINDING(1) uniform texture3D volumeTexture;
TEXTURE_BINDING(2) uniform textureCube cubeTexture;
TEXTURE_BINDING(3) uniform texture2DMS imageTextureMS;
TEXTURE_BINDING(4) uniform textureCubeArray cubeTextureArray;
// R_32_UINT textures hold RGB9E5-packed colour (the HDR glow); they cannot be sampled as float.
TEXTURE_BINDING(5) uniform utexture2D packedColourTexture;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;
// Depth formats need not support linear filtering.
SAMPLER_BINDING(6) uniform sampler pointSamplerState;

const float kPi = 3.14159265;

#ifdef VANTO_VERTEX_SHADER
#ifdef VS_CubemapSphere
layout(location = 1) out vec3 sphereNormal;

// A latitude-longitude sphere of radius `radius` drawn as one triangle strip
// without vertex buffers: vertex pairs walk each band from pole to pole, so
// (longitudes + 1) * (latitudes + 1) * 2 vertices cover it (the last band is
// degenerate at the pole). Its outward normal is the cubemap direction.
void VS_CubemapSphere()
{
	int pair = gl_VertexIndex / 2;
	int k = pair % (longitudes + 1);
	int j = min(pair / (longitudes + 1) + (gl_VertexIndex & 1), latitudes);
	float theta = kPi * float(j) / float(max(latitudes, 1));
	float phi = 2.0 * kPi * float(k) / float(max(longitudes, 1));
	vec3 normal = vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta));
	texCoords = vec2(0.0);
	sphereNormal = normal;
	gl_Position = debugWorldViewProj * vec4(radius * normal, 1.0);
	// The engine's clip y points up, Vulkan's down.
	gl_Position.y = -gl_Position.y;
}
#endif
#endif

#ifdef VANTO_VERTEX_SHADER
#if defined(VS_Lines) || defined(VS_Lines2d) || defined(VS_Position)
layout(location = 0) in vec3 vertexPosition;
#endif
#if defined(VS_Lines) || defined(VS_Lines2d)
layout(location = 1) in vec4 vertexColour;
layout(location = 1) out vec4 lineColour;
#endif

#ifdef VS_Lines
// Positions in the world (or about the camera) through debugWorldViewProj.
void VS_Lines()
{
	texCoords = vec2(0.0);
	lineColour = vertexColour;
	gl_Position = debugWorldViewProj * vec4(vertexPosition, 1.0);
	gl_Position.y = -gl_Position.y;
}
#endif

#ifdef VS_Lines2d
// Positions as fractions of the viewport from its top left, placed in rect.
void VS_Lines2d()
{
	texCoords = vec2(0.0);
	lineColour = vertexColour;
	vec2 xy = rect.xy + vec2(vertexPosition.x, 1.0 - vertexPosition.y) * rect.zw;
	gl_Position = vec4(xy.x, -xy.y, 0.0, 1.0);
}
#endif

#ifdef VS_Position
void VS_Position()
{
	texCoords = vec2(0.0);
	gl_Position = debugWorldViewProj * vec4(vertexPosition, 1.0);
	gl_Position.y = -gl_Position.y;
}
#endif
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

#ifdef PS_Lines
layout(location = 1) in vec4 lineColour;
void PS_Lines()
{
	colour = lineColour;
}
#endif

vec4 ApplyGamma(vec4 c)
{
	if (gamma > 0.0 && gamma != 1.0)
		c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(gamma));
	return c;
}

// The direction of a point of a latitude-longitude view.
vec3 LatLongDirection(vec2 uv)
{
	float longitude = (uv.x * 2.0 - 1.0) * kPi;
	float latitude = (0.5 - uv.y) * kPi;
	return vec3(cos(latitude) * sin(longitude), sin(latitude), cos(latitude) * cos(longitude));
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

// A single-channel map centred on the camera (the god-ray map): its value in
// grey, with rings at half and the whole of the map's reach from the centre,
// so that distances read off the picture.
void PS_Radial()
{
	float v = textureLod(sampler2D(imageTexture, clampSamplerState), texCoords, 0.0).r;
	float r = 2.0 * length(texCoords - vec2(0.5));
	float ring = max(1.0 - abs(r - 0.5) * 80.0, 1.0 - abs(r - 1.0) * 80.0);
	colour = vec4(mix(vec3(v), vec3(1.0, 0.8, 0.0), clamp(ring, 0.0, 1.0)), 1.0);
}

void PS_ShowVolume()
{
	vec4 c = textureLod(sampler3D(volumeTexture, clampSamplerState), vec3(texCoords, 0.5), displayLod);
	colour = ApplyGamma(c * multiplier);
}

void PS_ShowCubemap()
{
	vec4 c = textureLod(samplerCube(cubeTexture, clampSamplerState), LatLongDirection(texCoords), displayLod);
	colour = ApplyGamma(c * multiplier);
}

void PS_ShowPackedColour()
{
	int lod = int(displayLod);
	ivec2 size = textureSize(packedColourTexture, lod);
	ivec2 texel = clamp(ivec2(texCoords * vec2(size)), ivec2(0), size - ivec2(1));
	vec4 c = vec4(UnpackRgb9e5(texelFetch(packedColourTexture, texel, lod).r), 1.0);
	colour = ApplyGamma(c * multiplier);
}

void PS_ShowCubemapArray()
{
	vec4 c = textureLod(samplerCubeArray(cubeTextureArray, clampSamplerState), vec4(LatLongDirection(texCoords), displayLayer), displayLod);
	colour = ApplyGamma(c * multiplier);
}

// The outward normal picks the texel, so the sphere shows the cubemap as a
// globe seen from outside. The pass has no depth buffer, so the far side is
// dropped: its triangles are the front-facing ones, as the strip winds them
// clockwise seen from outside once clip y is flipped.
#ifdef PS_CubemapSphere
layout(location = 1) in vec3 sphereNormal;
void PS_CubemapSphere()
{
	if (gl_FrontFacing)
		discard;
	vec4 c = textureLod(samplerCube(cubeTexture, clampSamplerState), normalize(sphereNormal), displayLod);
	colour = ApplyGamma(c * multiplier);
	colour.a = 1.0;
}
#endif

// Stored depth to distance as a fraction of the fade distance; the same
// expression serves projected and linear depth.
float DepthToFadeFraction(float depth)
{
	vec4 p = depthToLinFadeDistParams;
	return p.x / (depth * p.y + p.z) + depth * p.w;
}

// Grey that brightens with distance; the far plane (nothing drawn) is dark blue.
vec4 DepthColour(float depth)
{
#ifdef REVERSE_DEPTH
	bool farPlane = depth <= 0.0;
#else
	bool farPlane = depth >= 1.0;
#endif
	if (farPlane)
		return vec4(0.0, 0.0, 0.25, 1.0);
	float g = sqrt(clamp(DepthToFadeFraction(depth), 0.0, 1.0));
	return vec4(g, g, g, 1.0);
}

vec2 DepthTexCoords()
{
	return viewportTexCoords.xy + texCoords * viewportTexCoords.zw;
}

void PS_ShowDepth()
{
	ivec2 size = textureSize(imageTexture, 0);
	ivec2 pos = clamp(ivec2(DepthTexCoords() * vec2(size)), ivec2(0), size - 1);
	colour = DepthColour(texelFetch(imageTexture, pos, 0).r);
}

void PS_ShowDepthMS()
{
	ivec2 size = textureSize(sampler2DMS(imageTextureMS, clampSamplerState));
	ivec2 pos = clamp(ivec2(DepthTexCoords() * vec2(size)), ivec2(0), size - 1);
	colour = DepthColour(texelFetch(sampler2DMS(imageTextureMS, clampSamplerState), pos, 0).r);
}

void PS_ShowDepthCube()
{
	colour = DepthColour(textureLod(samplerCube(cubeTexture, pointSamplerState), LatLongDirection(texCoords), 0.0).r);
}

void PS_Copy()
{
	colour = textureLod(sampler2D(imageTexture, clampSamplerState), texCoords, 0.0);
}

// A view's fade copied for a host, whose sampler reads a texel's value at its
// centre: each target texel takes the fade at its centre's coordinates,
// between the fade's own texels (SkyFade.glsl).
void PS_CopyFade()
{
	vec2 fade = FadeTexelCoordinates(texCoords, textureSize(sampler2D(imageTexture, clampSamplerState), 0));
	colour = textureLod(sampler2D(imageTexture, clampSamplerState), fade, 0.0);
}

// Mip generation: each target texel centre falls between four source texels,
// which the linear filter averages; the sampler wraps at the edges.
void PS_CopyWrap()
{
	colour = textureLod(sampler2D(imageTexture, wrapSamplerState), texCoords, 0.0);
}
#endif

#ifdef VANTO_COMPUTE_SHADER
RW_TEXTURE_BINDING_ANY_FORMAT(0) uniform writeonly image2D FastClearTarget;
RW_TEXTURE_BINDING_ANY_FORMAT(1) uniform writeonly image2DArray FastClearTarget2DArray;
RW_TEXTURE_BINDING(2, rgba8) uniform writeonly image2DArray FastClearTarget2DArrayU8;
RW_TEXTURE_BINDING_ANY_FORMAT(3) uniform writeonly image3D FastClearTarget3D;
RW_TEXTURE_BINDING(4, rgba8) uniform writeonly image3D FastClearTarget3DU8;
RW_STRUCTURED_BUFFER_BINDING(5) textureQueryResults { vec4 queryResults[]; };

#if defined(CS_Clear3D) || defined(CS_Clear3DU8)
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
#elif defined(CS_TexelQuery)
layout(local_size_x = 1) in;
#else
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#endif

// A clear kernel for an image type: every thread writes its texel, and
// threads past the edge of a mip write nothing.
#define CLEAR_KERNEL(entry, target, texel) \
	void entry() \
	{ \
		texel pos = texel(gl_GlobalInvocationID); \
		if (all(lessThan(pos, imageSize(target)))) \
			imageStore(target, pos, debugColour); \
	}

CLEAR_KERNEL(CS_Clear, FastClearTarget, ivec2)
CLEAR_KERNEL(CS_Clear2DArray, FastClearTarget2DArray, ivec3)
CLEAR_KERNEL(CS_Clear2DArrayU8, FastClearTarget2DArrayU8, ivec3)
CLEAR_KERNEL(CS_Clear3D, FastClearTarget3D, ivec3)
CLEAR_KERNEL(CS_Clear3DU8, FastClearTarget3DU8, ivec3)

// One group per result element, each holding the texel at queryPos.
void CS_TexelQuery()
{
	ivec2 size = textureSize(imageTexture, 0);
	ivec2 pos = clamp(queryPos, ivec2(0), size - 1);
	queryResults[gl_WorkGroupID.x] = texelFetch(imageTexture, pos, 0);
}
#endif
