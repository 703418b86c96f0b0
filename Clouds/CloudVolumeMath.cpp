/*
 * Samples and integrates a cloud volume on the CPU. CloudShadowOpticalDepth marches from the
 * layer's base to its top and calls SampleCloudDensity at each step, which blends eight texels
 * picked by LinearTexelPair on each axis. MixCloudTexel stands apart and blends two keyframes'
 * texels.
 */
#include "Clouds/CloudVolumeMath.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	void LinearTexelPair(float coordinate, int size, bool wrap, int &i0, int &i1, float &f)
	{
		// Texel centres lie at half steps: coordinate 0.5 over 4 texels gives 1.5, so texels 1 and
		// 2 with weight 0.5.
		const float x = coordinate * float(size) - 0.5f;
		const float fl = std::floor(x);
		f = x - fl;
		i0 = int(fl);
		i1 = i0 + 1;
		if (wrap)
		{
			// The remainder keeps the sign of a negative index, hence the added size: -1 of 4
			// becomes 3.
			i0 = ((i0 % size) + size) % size;
			i1 = ((i1 % size) + size) % size;
		}
		else
		{
			i0 = std::clamp(i0, 0, size - 1);
			i1 = std::clamp(i1, 0, size - 1);
		}
	}

	void MixCloudTexel(const uint8_t earlier[4], const uint8_t later[4], float t, uint8_t out[4])
	{
		for (int c = 0; c < 4; c++)
		{
			const float a = float(earlier[c]) / 255.0f, b = float(later[c]) / 255.0f;
			const float m = std::clamp(a + (b - a) * t, 0.0f, 1.0f);
			out[c] = uint8_t(std::lround(m * 255.0f));
		}
	}

	float SampleCloudDensity(const CloudVolumeView &v, crossplatform::vec3 p)
	{
		if (!v.texels || v.width <= 0 || v.length <= 0 || v.height <= 0)
			return 0.0f;
		int x[2], y[2], z[2];
		float fx, fy, fz;
		LinearTexelPair(p.x, v.width, v.wrap, x[0], x[1], fx);
		LinearTexelPair(p.y, v.length, v.wrap, y[0], y[1], fy);
		LinearTexelPair(p.z, v.height, false, z[0], z[1], fz);
		float sum = 0.0f;
		for (int k = 0; k < 8; k++)
		{
			// The three bits of k choose the lower or upper texel on x, y and z; the eight weights
			// add up to 1.
			const int a = k & 1, b = (k >> 1) & 1, c = (k >> 2) & 1;
			const float weight = (a ? fx : 1.0f - fx) * (b ? fy : 1.0f - fy) * (c ? fz : 1.0f - fz);
			const size_t index = (size_t(z[c]) * size_t(v.length) + size_t(y[b])) * size_t(v.width) + size_t(x[a]);
			sum += weight * float(v.texels[4 * index]) / 255.0f;
		}
		return sum;
	}

	float CloudShadowOpticalDepth(const CloudVolumeView &v, float u, float w, crossplatform::vec3 d, float widthMetres, float heightMetres,
								  float extinction)
	{
		// Written as negated comparisons so that NaN is turned away too, before the divisions
		// below.
		if (!(d.z > 0.0f) || !(widthMetres > 0.0f) || !(heightMetres > 0.0f))
			return 0.0f;
		const float path = heightMetres / d.z;
		const crossplatform::vec3 perMetre(d.x / widthMetres, d.y / widthMetres, d.z / heightMetres);
		// Two steps for each texel layer, and at least 8 for a flat volume.
		const int steps = std::max(2 * v.height, 8);
		const float ds = path / float(steps);
		float sum = 0.0f;
		for (int k = 0; k < steps; k++)
		{
			const float s = (float(k) + 0.5f) * ds;
			sum += SampleCloudDensity(v, crossplatform::vec3(u + perMetre.x * s, w + perMetre.y * s, perMetre.z * s));
		}
		return sum * extinction * ds;
	}
}
