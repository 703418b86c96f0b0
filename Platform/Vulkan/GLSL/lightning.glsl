// A lightning bolt built as a fractal and drawn as light. Each compute group
// lays one channel by midpoint displacement: the channel's ends first, then
// the middle of every segment moved sideways at random by the roughness times
// the segment's length, level after level. The main channel runs from the
// strike's start to its end; a branch starts at a point of its parent and
// leaves it at the branch angle. Channels are drawn as emitting cylinders:
// the radiance of a channel narrower than the drawn width is spread over it
// so that a pixel receives the power the channel sends, and blending adds it.
#include "Bindings.glsl"
#include "Hash.glsl"
#include "Quad.glsl"
#include "ViewDepth.glsl"
#include "LightningConstants.sl"
#include "LightningPerViewConstants.sl"
#include "StageInterface.glsl"

struct LightningVertex
{
	vec4 position; // xyz metres; w: the channel's width over the strike's
	vec4 info;     // x: share of the main channel's length before it, y: brightness, z: level
};

TEXTURE_BINDING(0) uniform texture2D randomTexture;
TEXTURE_BINDING(1) uniform texture2D depthTexture;
TEXTURE_BINDING(2) uniform texture2DMS depthTextureMS;
// The clouds seen from the camera, a cube array by world direction: (near,
// mean distance, 0, opacity), distances in units of cloudViewParams.x metres.
TEXTURE_BINDING(3) uniform textureCubeArray cloudDepthTexture;
STRUCTURED_BUFFER_BINDING(4) vertices { LightningVertex channel[]; };    // the level above, or the one drawn
RW_STRUCTURED_BUFFER_BINDING(0) verticesRW { LightningVertex channelRW[]; }; // the level being built
SAMPLER_BINDING(6) uniform sampler pointSamplerState;

const float kLightningPi = 3.14159265;

// A random value in [0, 1) for a key, from the random texture and a hash.
float LightningRandom(uint key)
{
	uint h = Hash32(key ^ uint(seed) * 0x9e3779b9u);
	float t = texelFetch(sampler2D(randomTexture, pointSamplerState), ivec2(h & 15u, (h >> 4) & 15u), 0).x;
	return fract(t + HashToUnit(Hash32(h)));
}

// Sideways displacement of a point in [-1, 1]^2, drifting with the motion phase.
vec2 Displacement(uint key)
{
	float p = motionPhase + LightningRandom(key * 5u + 4u);
	float f = fract(p);
	uint n = uint(floor(p));
	vec2 a = vec2(LightningRandom(key * 5u + n * 7919u), LightningRandom(key * 5u + 1u + n * 7919u));
	vec2 b = vec2(LightningRandom(key * 5u + (n + 1u) * 7919u), LightningRandom(key * 5u + 1u + (n + 1u) * 7919u));
	return 2.0 * mix(a, b, f) - 1.0;
}

vec3 Perpendicular(vec3 d)
{
	return normalize(cross(d, abs(d.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0)));
}

#ifdef VANTO_COMPUTE_SHADER
shared vec3 points[129];

// Lays a channel from a to b into verticesRW[base] on: 2^segmentsLog2 + 1 points.
void BuildChannel(uint thread, uint threads, vec3 a, vec3 b, uint key, int base, vec4 firstInfo, float width, float brightness)
{
	int n = 1 << segmentsLog2;
	if (thread == 0u)
	{
		points[0] = a;
		points[n] = b;
	}
	barrier();
	for (int l = 0; l < segmentsLog2; l++)
	{
		int step = n >> l;
		for (uint i = thread; i < uint(1 << l); i += threads)
		{
			int i0 = int(i) * step, m = i0 + step / 2;
			vec3 p0 = points[i0], p1 = points[i0 + step];
			vec3 d = p1 - p0;
			float segment = length(d);
			vec3 u = Perpendicular(d / max(segment, 1e-6));
			vec3 v = cross(d / max(segment, 1e-6), u);
			vec2 r = Displacement(key * 257u + uint(m));
			points[m] = 0.5 * (p0 + p1) + (u * r.x + v * r.y) * (roughness * segment);
		}
		barrier();
	}
	float mainLength = channelLength * float(1 << level);
	for (uint i = thread; i <= uint(n); i += threads)
	{
		float along = firstInfo.x + float(i) / float(n) * channelLength / max(mainLength, 1e-6);
		channelRW[base + int(i)] = LightningVertex(vec4(points[i], width), vec4(along, brightness, float(level), 0.0));
	}
}

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

void CS_InitialFractal()
{
	BuildChannel(gl_LocalInvocationID.x, 64u, startPos, endPos, 0u, 0, vec4(0.0), 1.0, 1.0);
}

// Group k is branch k % numBranches of channel k / numBranches of the level above.
void CS_BranchFractal()
{
	uint k = gl_WorkGroupID.x;
	uint parent = k / uint(numBranches), j = k % uint(numBranches);
	int parentSegments = level == 1 ? 128 : 32;
	int parentBase = level == 1 ? 0 : int(parent) * 33;
	int s = clamp(int(j) * branchSpacing + branchSpacing / 2, 1, parentSegments - 1);
	LightningVertex from = channel[parentBase + s];
	vec3 tangent = normalize(channel[parentBase + s + 1].position.xyz - channel[parentBase + s - 1].position.xyz);
	// Leave the parent at the branch angle, turned about it at random.
	float turn = 2.0 * kLightningPi * LightningRandom(k * 3u + 1u);
	vec3 u = Perpendicular(tangent), v = cross(tangent, u);
	vec3 side = u * cos(turn) + v * sin(turn);
	vec3 direction = tangent * cos(branchAngleRadians) + side * sin(branchAngleRadians);
	BuildChannel(gl_LocalInvocationID.x, 64u, from.position.xyz, from.position.xyz + direction * channelLength, k + 1u, int(k) * 33, from.info,
				 0.5 * from.position.w, 0.6 * from.info.y);
}
#endif

#ifdef VARYING
layout(location = 0) VARYING float across;            // -1 to 1 over the drawn width
layout(location = 1) VARYING vec2 screenTexCoord;
layout(location = 2) flat VARYING vec4 light;         // radiance (rgb), view depth in metres (w)
layout(location = 3) flat VARYING float chordProfile; // 1: shade across as a cylinder
layout(location = 4) VARYING vec3 worldPosition;
#endif

#ifdef VANTO_VERTEX_SHADER

// The height of a pixel, metres, at a view depth.
float PixelMetres(float viewDepth)
{
	return 2.0 * viewDepth * frustumTangents.y / viewportSize.y;
}

float ViewDepth(vec3 p)
{
	return (viewProj * vec4(p, 1.0)).w;
}

vec4 ToClip(vec3 p)
{
	worldPosition = p;
	vec4 c = viewProj * vec4(p, 1.0);
	screenTexCoord = vec2(0.5 + 0.5 * c.x / c.w, 0.5 - 0.5 * c.y / c.w);
	c.y = -c.y;
	return c;
}

vec3 ChannelRadiance(LightningVertex v, float shareOfDrawnWidth)
{
	// Only what the leader has reached so far shines.
	bool reached = progress <= 0.0 || v.info.x <= progress;
	return reached ? colour * (maxRadiance * brightnessScale * v.info.y * shareOfDrawnWidth) : vec3(0.0);
}

// Two vertices a point: either side of the channel, across the view.
void VS_Thick()
{
	int p = gl_VertexIndex / 2;
	float s = (gl_VertexIndex & 1) == 0 ? -1.0 : 1.0;
	int n = 1 << segmentsLog2;
	LightningVertex v = channel[p];
	vec3 tangent = channel[min(p + 1, n)].position.xyz - channel[max(p - 1, 0)].position.xyz;
	vec3 toCamera = cameraPosition - v.position.xyz;
	vec3 side = cross(tangent, toCamera);
	side = length(side) > 0.0 ? normalize(side) : Perpendicular(normalize(toCamera));
	float halfWidth = 0.5 * strikeThicknessMetres * v.position.w;
	float drawnHalfWidth = max(halfWidth, 0.5 * minPixelWidth * PixelMetres(ViewDepth(v.position.xyz)));
	across = s;
	chordProfile = 1.0;
	gl_Position = ToClip(v.position.xyz + side * (s * drawnHalfWidth));
	light = vec4(ChannelRadiance(v, halfWidth / drawnHalfWidth), gl_Position.w);
}

// One vertex a point of branch firstVertex / 33, drawn as a one-pixel line.
void VS_Thin()
{
	LightningVertex v = channel[firstVertex + gl_VertexIndex];
	float width = strikeThicknessMetres * v.position.w;
	across = 0.0;
	chordProfile = 0.0;
	gl_Position = ToClip(v.position.xyz);
	light = vec4(ChannelRadiance(v, min(width / PixelMetres(gl_Position.w), 1.0)), gl_Position.w);
}

void VS_Quad()
{
	vec2 texCoord;
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoord);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 fragColour;

// The share of the light from a point at a distance along a view that passes
// the clouds in front of it. The raytrace gives the clouds' nearest and mean
// distance and their opacity along the whole view; their optical depth is
// taken as spread evenly from the near distance to twice the mean's depth
// past it, so a point inside the clouds is dimmed by the part in front.
// Twin: LightningCloudTransmittance in Weather/LightningFractal.cpp.
float LightningCloudTransmittance(float distance, float nearDistance, float meanDistance, float opacity)
{
	float transmittance = clamp(1.0 - opacity, 0.0, 1.0);
	float depth = 2.0 * max(meanDistance - nearDistance, 0.0);
	float inFront = depth > 0.0 ? clamp((distance - nearDistance) / depth, 0.0, 1.0) : (distance > nearDistance ? 1.0 : 0.0);
	return transmittance > 0.0 ? pow(transmittance, inFront) : (inFront > 0.0 ? 0.0 : 1.0);
}

// View depth of the scene at this pixel, metres; very far without a depth texture.
float SceneDepth()
{
	if (depthFlags.y == 0.0)
		return 1e30;
	vec2 t = depthViewport.zw + screenTexCoord * depthViewport.xy;
	float d = depthFlags.x != 0.0
				  ? texelFetch(sampler2DMS(depthTextureMS, pointSamplerState), TexelAt(t, textureSize(sampler2DMS(depthTextureMS, pointSamplerState))), 0).x
				  : texelFetch(sampler2D(depthTexture, pointSamplerState), TexelAt(t, textureSize(sampler2D(depthTexture, pointSamplerState), 0)), 0).x;
	return ViewDepthFraction(d, depthToDistance) * maxDistanceMetres;
}

void PS_Lightning()
{
	float depth = light.w; // along the view's axis, as the depth texture measures
	if (depth > SceneDepth())
		discard;
	float transmittance = 1.0;
	if (cloudViewParams.x > 0.0)
	{
		vec3 toPoint = worldPosition - cameraPosition;
		float distance = length(toPoint);
		vec4 clouds = textureLod(samplerCubeArray(cloudDepthTexture, pointSamplerState), vec4(toPoint / max(distance, 1e-6), 0.0), 0.0);
		transmittance = LightningCloudTransmittance(distance, clouds.x * cloudViewParams.x, clouds.y * cloudViewParams.x, clouds.w);
	}
	// A cylinder's emission through its chord, averaging 1 over its width.
	float chord = mix(1.0, sqrt(max(1.0 - across * across, 0.0)) * 4.0 / kLightningPi, chordProfile);
	fragColour = vec4(min(light.rgb * (chord * transmittance), vec3(largestRadiance)), 0.0);
}

// Random values for the bolt's displacements.
void PS_Random()
{
	uint i = uint(gl_FragCoord.x) + 16u * uint(gl_FragCoord.y);
	fragColour = vec4(HashToUnit(Hash32(i)), HashToUnit(Hash32(i + 256u)), HashToUnit(Hash32(i + 512u)), HashToUnit(Hash32(i + 768u)));
}
#endif
