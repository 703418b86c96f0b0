/*
 * Finds which depth pixels a cube-face texel covers and reduces them to a nearest and a farthest
 * depth. GetDepthFootprint projects the texel's direction into one eye's viewport and returns a
 * half-open pixel rectangle; DownscaleFootprint then reads that rectangle, thinned by
 * FootprintSample when it is wide. The rectangle is in texels of the whole depth texture, so the
 * width given to DownscaleFootprint must be that texture's.
 */
#include "Clouds/DepthFootprint.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	namespace
	{
		// clip = m * v, m stored as the shaders read it (each stored row is a column).
		vec4 ShaderMultiply(const mat4 &m, const vec4 &v)
		{
			const float in[4] = {v.x, v.y, v.z, v.w};
			float out[4];
			for (int j = 0; j < 4; j++)
				out[j] = m.m[j] * in[0] + m.m[4 + j] * in[1] + m.m[8 + j] * in[2] + m.m[12 + j] * in[3];
			return vec4(out[0], out[1], out[2], out[3]);
		}
	}

	vec3 CubeFaceTexelDirection(int face, int x, int y, int size)
	{
		// Maps the texel's centre to -1 to 1 across the face: in a face of 4, x = 0 gives -0.75
		// and x = 3 gives 0.75.
		const float s = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
		const float t = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
		switch (face)
		{
		case 0: return vec3(1.0f, -t, -s);
		case 1: return vec3(-1.0f, -t, s);
		case 2: return vec3(s, 1.0f, t);
		case 3: return vec3(s, -1.0f, -t);
		case 4: return vec3(s, -t, 1.0f);
		default: return vec3(-s, -t, -1.0f);
		}
	}

	DepthFootprint GetDepthFootprint(const MixedResolutionConstants &c, int face, int x, int y, vec2 offset, int eye)
	{
		DepthFootprint f;
		const vec3 d = CubeFaceTexelDirection(face, x, y, c.lowResDims.x);
		const vec4 clip = ShaderMultiply(eye == 0 ? c.viewProj : c.viewProjAlternateEye, vec4(d.x, d.y, d.z, 1.0f));
		// A direction behind the eye, or a NaN, keeps the empty footprint; dividing by a negative
		// w would mirror it onto the screen.
		if (!(clip.w > 0.0f))
			return f;
		const float vw = float(c.depthViewportDims.x), vh = float(c.depthViewportDims.y);
		const float ndcX = clip.x / clip.w, ndcY = clip.y / clip.w;
		// Half the footprint's width in pixels, the same on both axes so that it is square. A
		// range of 0.01 in a 1920 x 1080 viewport gives 4.8, a footprint 9.6 pixels wide.
		const float h = 0.25f * c.sampleRange.x * std::max(vw, vh);
		const float px = (ndcX + 1.0f) * 0.5f * vw + offset.x * 2.0f * h;
		// Pixel rows count downwards while clip space's y points up, hence the flip.
		const float py = (1.0f - ndcY) * 0.5f * vh + offset.y * 2.0f * h;
		// Pixels whose centres lie within half a footprint of its centre.
		const float lowX = std::ceil(px - h - 0.5f), highX = std::floor(px + h - 0.5f) + 1.0f;
		// With py = 10 and h = 2 this gives 8 and 12: rows 8 to 11, whose centres run from 8.5 to
		// 11.5.
		const float lowY = std::ceil(py - h - 0.5f), highY = std::floor(py + h - 0.5f) + 1.0f;
		const vec4 &tc = c.depthViewportTexCoords[eye == 0 ? 0 : 1];
		// Turns the coordinate of a pixel's centre into its index: 960.5 / 1920 gives 960 in 1920
		// columns.
		const int ox = int(std::round(tc.x * float(c.fullResDims.x) - 0.5f));
		const int oy = int(std::round(tc.y * float(c.fullResDims.y) - 0.5f));
		// Clamped to the viewport before the origin is added, so one eye's footprint cannot reach
		// into the other's half. A footprint wholly outside has both ends clamped to the same edge
		// and is empty.
		f.x0 = ox + int(std::clamp(lowX, 0.0f, vw));
		f.x1 = ox + int(std::clamp(highX, 0.0f, vw));
		f.y0 = oy + int(std::clamp(lowY, 0.0f, vh));
		f.y1 = oy + int(std::clamp(highY, 0.0f, vh));
		return f;
	}

	int FootprintSampleCount(int first, int end)
	{
		return std::clamp(end - first, 0, kMaxFootprintSamples);
	}

	int FootprintSample(int first, int end, int k)
	{
		const int n = end - first;
		// Spreads the samples so that the first and the last pixel are both read: a span of 20
		// reads offsets 0, 2, 5, 8, 10, 13, 16 and 19.
		return n <= kMaxFootprintSamples ? first + k : first + (k * (n - 1)) / (kMaxFootprintSamples - 1);
	}

	float DepthToDistanceFraction(float depth, const vec4 &p)
	{
		return p.x / (depth * p.y + p.z) + depth * p.w;
	}

	vec4 DownscaleFootprint(const std::vector<float> &depth, int width, const DepthFootprint &f, DepthConvention convention,
							const MixedResolutionConstants &c)
	{
		const bool reverse = convention == DepthConvention::Reverse;
		const float farthest = reverse ? 0.0f : 1.0f;
		if (f.IsEmpty() || width <= 0)
			return vec4(farthest, farthest, 0.0f, 0.0f);
		// Each starts at the opposite extreme, so the first sample replaces both.
		float nearDepth = reverse ? 0.0f : 1.0f, farDepth = reverse ? 1.0f : 0.0f;
		const int countX = FootprintSampleCount(f.x0, f.x1), countY = FootprintSampleCount(f.y0, f.y1);
		for (int ky = 0; ky < countY; ky++)
			for (int kx = 0; kx < countX; kx++)
			{
				const size_t index = size_t(FootprintSample(f.y0, f.y1, ky)) * size_t(width) + size_t(FootprintSample(f.x0, f.x1, kx));
				// An index past the end of the data counts as the farthest depth.
				const float d = index < depth.size() ? depth[index] : farthest;
				nearDepth = reverse ? std::max(nearDepth, d) : std::min(nearDepth, d);
				farDepth = reverse ? std::min(farDepth, d) : std::max(farDepth, d);
			}
		// Stored depths are not linear in distance, so the edge test compares distance fractions.
		const float spread = DepthToDistanceFraction(farDepth, c.depthToLinFadeDistParams) - DepthToDistanceFraction(nearDepth, c.depthToLinFadeDistParams);
		return vec4(nearDepth, farDepth, spread > c.thresholdFraction ? 1.0f : 0.0f, 1.0f);
	}
}
