#pragma once
// Row-vector transforms used to check projections by where they send points.
#include "Math/Matrix4x4.h"

#include <array>

namespace vanto::test
{
	// (x, y, z, 1)·m, all four results.
	inline std::array<float, 4> Transform(const float *m, float x, float y, float z, float w = 1.0f)
	{
		std::array<float, 4> r{};
		for (int j = 0; j < 4; j++)
			r[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + w * m[12 + j];
		return r;
	}

	// Stored depth of the view-space point (x, y, z) after the division by w.
	inline float Depth(const float *m, float x, float y, float z)
	{
		auto c = Transform(m, x, y, z);
		return c[2] / c[3];
	}
}
