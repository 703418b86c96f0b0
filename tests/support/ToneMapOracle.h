#pragma once
// The exposure-and-gamma tone map as the CPU computes it, and the ramp image
// that the back ends' device tests draw through the HDR effect's pass: every
// back end meets this one oracle, within a step of its 8-bit target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vanto::test
{
	// Ramps with values above 1 and a few negative ones, distinct per pixel (RGBA).
	inline std::array<float, 4> ToneMapRampTexel(int x, int y)
	{
		return {0.075f * float(x) - 0.5f, 0.05f * float(y), 0.001f * float(x * y), 0.25f + 0.01f * float(x)};
	}

	// The ramp over size x size texels, row after row.
	inline std::vector<float> ToneMapRamp(int size)
	{
		std::vector<float> image;
		for (int y = 0; y < size; ++y)
			for (int x = 0; x < size; ++x)
				for (float v : ToneMapRampTexel(x, y))
					image.push_back(v);
		return image;
	}

	inline float ToneMapped(float c, float exposure, float gamma)
	{
		return std::pow(std::max(c * exposure, 0.0f), gamma);
	}

	// An 8-bit unsigned-normalised channel of a value.
	inline int ToUnormByte(float v)
	{
		return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
	}

	// An 8-bit RGBA picture of the image drawn through the tone map: every
	// colour channel tone mapped and alpha as it is, each within a step; the
	// check stops at the first channel that is not.
	inline void ExpectToneMapped(const std::vector<uint8_t> &texels, const std::vector<float> &image, float exposure, float gamma)
	{
		for (size_t i = 0; i < texels.size(); i += 4)
			for (size_t c = 0; c < 4; ++c)
			{
				const float in = image[i + c];
				const int want = ToUnormByte(c == 3 ? in : ToneMapped(in, exposure, gamma));
				ASSERT_NEAR(texels[i + c], want, 1) << "texel " << i / 4 << " channel " << c;
			}
	}
}
