#pragma once
// A float4 compared component by component within an absolute tolerance.
#include "Sky/Float4.h"

#include <gtest/gtest.h>

namespace vanto::test
{
	inline void ExpectFloat4Near(const sky::float4 &expected, const sky::float4 &actual, float tolerance)
	{
		EXPECT_NEAR(expected.x, actual.x, tolerance);
		EXPECT_NEAR(expected.y, actual.y, tolerance);
		EXPECT_NEAR(expected.z, actual.z, tolerance);
		EXPECT_NEAR(expected.w, actual.w, tolerance);
	}
}
