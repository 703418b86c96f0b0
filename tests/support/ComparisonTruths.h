#pragma once
// Pairs of floats on which the ordered and unordered float comparisons part
// (NaNs) or that sit on their edges (infinities, signed zeros, equal
// numbers), and what the comparison fixture (dxbc_comparisons.glsl of the
// translator's tests) gives for each on the CPU.
#include <cmath>
#include <limits>

namespace vanto::test
{
	// A pair for each of the fixture's sixteen threads, as its constant buffer holds them.
	struct ComparisonPairs
	{
		float pairs[16][2];
		float pad[32]; // a constant-buffer view is a multiple of 256 bytes
	};

	inline ComparisonPairs NaNComparisonPairs()
	{
		const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
		return {{{1.0f, 2.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {nan, 1.0f}, {1.0f, nan}, {nan, nan}, {-inf, inf}, {inf, inf},
				 {0.0f, -0.0f}, {-1.0f, -2.0f}, {nan, -inf}, {inf, nan}, {-nan, 0.0f}, {3.0f, 3.0f}, {-inf, -inf}, {5.0f, -5.0f}},
				{}};
	}

	// What the fixture gives for a pair: the six truths of <, >, <=, >=, ==
	// and != on (a, b) as bits, then on (a, b) and (b, a) lane by lane. Its
	// comparisons are GLSL's (ordered but for !=), or with twins each turned
	// into its twin of the other kind; an unordered one is true on a NaN.
	inline void ExpectedComparisons(float a, float b, bool twins, float v[4])
	{
		auto truth = [&](float x, float y, int k) {
			const bool order[6] = {x < y, x > y, x <= y, x >= y, x == y, !(x == y)};
			return std::isnan(x) || std::isnan(y) ? (k == 5) != twins : order[k];
		};
		v[0] = v[1] = v[2] = v[3] = 0.0f;
		for (int k = 0; k < 6; ++k)
		{
			v[0] += truth(a, b, k) ? float(1 << k) : 0.0f;
			v[1] += (truth(a, b, k) ? float(1 << 2 * k) : 0.0f) + (truth(b, a, k) ? float(2 << 2 * k) : 0.0f);
		}
	}
}
