// Depth downscale of the two-resolution framebuffer. Each texel of a cube
// face around the camera looks through the host's projection at a small
// footprint of the full-resolution depth and keeps its nearest and farthest
// depth and whether a silhouette crosses it (the two lie further apart than
// the threshold distance). Texels hold (nearest, farthest, edge, seen), in
// the depth convention of the pass; no_depth marks the texels updated and
// nothing else. CPU twin: Clouds/DepthFootprint.cpp, same arithmetic.
#include "Bindings.glsl"
#include "CubeFace.glsl"
#include "FaceDispatch.glsl"
#include "MixedResolutionConstants.sl"

#define GROUP_EDGE 8
// Wider footprints are read on a regular grid of this many columns and rows.
#define MAX_FOOTPRINT_SAMPLES 8

TEXTURE_BINDING(0) uniform texture2D sourceDepthTexture;
TEXTURE_BINDING(1) uniform texture2DMS sourceMSDepthTexture;
TEXTURE_BINDING(2) uniform texture2DArray sourceTexture1;
TEXTURE_BINDING(3) uniform texture2DArray sourceTexture2;
TEXTURE_BINDING(4) uniform texture2DArray sourceTexture3;
TEXTURE_BINDING(5) uniform texture2DArray previousCombinedTexture;
TEXTURE_BINDING(6) uniform texture2DArray updateTexture;
RW_TEXTURE_BINDING_ANY_FORMAT(0) uniform writeonly image2DArray targetTexture;
RW_TEXTURE_BINDING_ANY_FORMAT(1) uniform writeonly image2DArray targetTexture2;
RW_TEXTURE_BINDING_ANY_FORMAT(2) uniform writeonly image2DArray targetTexture3;
RW_TEXTURE_BINDING_ANY_FORMAT(3) uniform writeonly image2DArray nextUpdateTexture;

layout(local_size_x = GROUP_EDGE, local_size_y = GROUP_EDGE, local_size_z = 1) in;

#ifdef FORWARD_DEPTH
const float kFarthest = 1.0;
float Nearer(float a, float b) { return min(a, b); }
float Farther(float a, float b) { return max(a, b); }
#else
const float kFarthest = 0.0;
float Nearer(float a, float b) { return max(a, b); }
float Farther(float a, float b) { return min(a, b); }
#endif
const float kNearest = 1.0 - kFarthest;

// The texel of this invocation: its group's face, counted from the corner
// of that face's update range.
bool TexelOfInvocation(out ivec3 pos)
{
	uvec4 entry;
	FACE_DISPATCH_ENTRY(activeFaces, entry);
	uint face = entry.x;
	uvec4 range = faceUpdateRanges[face];
	uvec2 p = range.xy + FaceDispatchInvocation(entry, uint(GROUP_EDGE));
	pos = ivec3(p, int(face));
	return all(lessThan(p, range.zw));
}

float DepthToDistanceFraction(float depth)
{
	vec4 p = depthToLinFadeDistParams;
	return p.x / (depth * p.y + p.z) + depth * p.w;
}

float EdgeFlag(float nearDepth, float farDepth)
{
	float spread = DepthToDistanceFraction(farDepth) - DepthToDistanceFraction(nearDepth);
	return spread > thresholdFraction ? 1.0 : 0.0;
}

// Host pixels [lo, hi) of a texel's footprint seen by one eye, shifted by
// offset footprint widths; empty when the texel is off that eye's screen.
void GetFootprint(ivec3 pos, vec2 offset, int eye, out ivec2 lo, out ivec2 hi)
{
	lo = ivec2(0);
	hi = ivec2(0);
	vec2 st = (vec2(pos.xy) + 0.5) / float(lowResDims.x) * 2.0 - 1.0;
	vec3 d = FaceDirection(pos.z, st);
	vec4 clip = (eye == 0 ? viewProj : viewProjAlternateEye) * vec4(d, 1.0);
	if (!(clip.w > 0.0))
		return;
	float vw = float(depthViewportDims.x), vh = float(depthViewportDims.y);
	vec2 ndc = clip.xy / clip.w;
	float h = 0.25 * sampleRange.x * max(vw, vh);
	float px = (ndc.x + 1.0) * 0.5 * vw + offset.x * 2.0 * h;
	float py = (1.0 - ndc.y) * 0.5 * vh + offset.y * 2.0 * h;
	// Pixels whose centres lie within half a footprint of its centre.
	vec2 low = vec2(ceil(px - h - 0.5), ceil(py - h - 0.5));
	vec2 high = vec2(floor(px + h - 0.5) + 1.0, floor(py + h - 0.5) + 1.0);
	vec4 tc = depthViewportTexCoords[eye == 0 ? 0 : 1];
	ivec2 origin = ivec2(int(round(tc.x * float(fullResDims.x) - 0.5)), int(round(tc.y * float(fullResDims.y) - 0.5)));
	lo = origin + ivec2(clamp(low, vec2(0.0), vec2(vw, vh)));
	hi = origin + ivec2(clamp(high, vec2(0.0), vec2(vw, vh)));
}

int FootprintSampleCount(int first, int end)
{
	return clamp(end - first, 0, MAX_FOOTPRINT_SAMPLES);
}

int FootprintSample(int first, int end, int k)
{
	int n = end - first;
	return n <= MAX_FOOTPRINT_SAMPLES ? first + k : first + (k * (n - 1)) / (MAX_FOOTPRINT_SAMPLES - 1);
}

// Nearest and farthest depth of one pixel, over its samples.
vec2 PixelDepth(ivec2 p)
{
#ifdef MSAA
	int samples = textureSamples(sourceMSDepthTexture);
	float first = texelFetch(sourceMSDepthTexture, p, 0).r;
	vec2 nf = vec2(first);
	for (int i = 1; i < samples; i++)
	{
		float d = texelFetch(sourceMSDepthTexture, p, i).r;
		nf = vec2(Nearer(nf.x, d), Farther(nf.y, d));
	}
	return nf;
#else
	return vec2(texelFetch(sourceDepthTexture, p, 0).r);
#endif
}

vec4 DownscaleTexel(ivec3 pos, vec2 offset)
{
	ivec2 lo, hi;
	GetFootprint(pos, offset, 0, lo, hi);
#ifdef TWO_EYES
	if (any(lessThanEqual(hi, lo)))
		GetFootprint(pos, offset, 1, lo, hi);
#endif
	if (any(lessThanEqual(hi, lo)))
		return vec4(kFarthest, kFarthest, 0.0, 0.0);
	float nearDepth = kFarthest, farDepth = kNearest;
	int countX = FootprintSampleCount(lo.x, hi.x), countY = FootprintSampleCount(lo.y, hi.y);
	for (int ky = 0; ky < countY; ky++)
		for (int kx = 0; kx < countX; kx++)
		{
			vec2 nf = PixelDepth(ivec2(FootprintSample(lo.x, hi.x, kx), FootprintSample(lo.y, hi.y, ky)));
			nearDepth = Nearer(nearDepth, nf.x);
			farDepth = Farther(farDepth, nf.y);
		}
	return vec4(nearDepth, farDepth, EdgeFlag(nearDepth, farDepth), 1.0);
}

// The entry of a dispatch over parts of faces (Clouds/UnmarkedTexels.h)
// whose groups hold this group: entry k of activeFaces names the face of
// range k of faceUpdateRanges, and a face may have several.
int PartOfGroup()
{
	uint group = FaceDispatchGroup();
	int part = 0;
	for (int k = 1; k < 8; k++)
		if (activeFaces[k].y <= group)
			part = k;
	return part;
}

bool TexelOfPartInvocation(out ivec3 pos)
{
	int part = PartOfGroup();
	uvec4 range = faceUpdateRanges[part];
	uvec2 p = range.xy + FaceDispatchInvocation(activeFaces[part], uint(GROUP_EDGE));
	pos = ivec3(p, int(activeFaces[part].x));
	return all(lessThan(p, range.zw));
}

// This frame's footprints, shifted by the frame's offset, into the newest
// texture of the ring. Texels that the last frame did not update have no
// history in the two older textures, nor has any texel after frames without
// depth: those start from the centred footprint. HISTORY: the branch, which a
// CPU rasterizer runs for every texel, is left out, where every texel has
// history or CS_Centred follows for those that may not (the caller knows). Without depth only the update texture is
// read after this pass (the ring is aggregated with depth alone), and it
// holds no edge: the ring is left as it is, and an invocation marks a block
// of NO_DEPTH_BLOCK texels a side, since starting an invocation costs a CPU
// rasterizer more than a store. The caller dispatches it over parts of the
// update ranges: those the texture does not hold marked from an earlier frame.
#define NO_DEPTH_BLOCK 8

void CS_Stochastic()
{
#ifdef NO_DEPTH
	int part = PartOfGroup();
	uvec4 entry = activeFaces[part];
	uint face = entry.x;
	uvec4 range = faceUpdateRanges[part];
	uvec2 corner = range.xy + FaceDispatchInvocation(entry, uint(GROUP_EDGE)) * uint(NO_DEPTH_BLOCK);
	uvec2 end = min(corner + uvec2(NO_DEPTH_BLOCK), range.zw);
	for (uint y = corner.y; y < end.y; y++)
		for (uint x = corner.x; x < end.x; x++)
			imageStore(nextUpdateTexture, ivec3(ivec2(x, y), int(face)), vec4(1.0, 0.0, 0.0, 1.0));
#else
	ivec3 pos;
	if (!TexelOfInvocation(pos))
		return;
	vec4 jittered = DownscaleTexel(pos, stochasticOffset);
	imageStore(targetTexture, pos, jittered);
#ifndef HISTORY
	if (nearFarHistory < 0.5 || texelFetch(updateTexture, pos, 0).r < 0.5)
	{
		vec4 centred = DownscaleTexel(pos, vec2(0.0));
		imageStore(targetTexture2, pos, centred);
		imageStore(targetTexture3, pos, centred);
	}
#endif
	imageStore(nextUpdateTexture, pos, vec4(1.0, jittered.z, 0.0, 1.0));
#endif
}

// The centred footprints of the texels that the last frame did not update,
// into the two older textures of the ring: the HISTORY pass's other half,
// dispatched over the parts of the update ranges outside the last frame's,
// which alone may hold such texels, so that the rest do not pay for them.
void CS_Centred()
{
	ivec3 pos;
	if (!TexelOfPartInvocation(pos) || texelFetch(updateTexture, pos, 0).r >= 0.5)
		return;
	vec4 centred = DownscaleTexel(pos, vec2(0.0));
	imageStore(targetTexture2, pos, centred);
	imageStore(targetTexture3, pos, centred);
}

// The union of the three frames' footprints: nearest of the nearest,
// farthest of the farthest. A texel that no frame saw keeps the older result.
void CS_MinMax()
{
	ivec3 pos;
	if (!TexelOfInvocation(pos))
		return;
	vec4 ring[3] = vec4[3](texelFetch(sourceTexture1, pos, 0), texelFetch(sourceTexture2, pos, 0), texelFetch(sourceTexture3, pos, 0));
	float nearDepth = kFarthest, farDepth = kNearest;
	bool seen = false;
	for (int i = 0; i < 3; i++)
		if (ring[i].w > 0.5)
		{
			nearDepth = Nearer(nearDepth, ring[i].x);
			farDepth = Farther(farDepth, ring[i].y);
			seen = true;
		}
	vec4 result;
	if (seen && texelFetch(updateTexture, pos, 0).r > 0.5)
		result = vec4(nearDepth, farDepth, EdgeFlag(nearDepth, farDepth), 1.0);
	else
		result = texelFetch(previousCombinedTexture, pos, 0);
	imageStore(targetTexture, pos, result);
}
