#pragma once
// A Vector3's x, y and z compared within an absolute tolerance.
#include "Math/Vector3.h"

#include <gtest/gtest.h>

namespace vanto::test
{
	inline void ExpectVec(const math::Vector3 &v, float x, float y, float z, float tol = 1e-6f)
	{
		EXPECT_NEAR(v.x, x, tol);
		EXPECT_NEAR(v.y, y, tol);
		EXPECT_NEAR(v.z, z, tol);
	}
}
