// The small value helpers the sky and cloud renderers share: four-float
// interpolation and maths at their edges, directions from angles, the value
// types' pointer views and the allocation pair without a memory interface.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"
#include "Sky/Float4Operators.h"
#include "Sky/MemoryInterfaceArrays.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

using vanto::crossplatform::vec2;
using vanto::crossplatform::vec3;
using vanto::sky::float4;
namespace sky = vanto::sky;

TEST(SkyHelpers, EdgeCasesOfTheFourFloatMaths)
{
	errno = 0; // left by earlier tests; exp would report it
	const float4 a(1.0f, 0.0f, 0.0f, 2.0f), b(0.0f, 1.0f, 0.0f, 4.0f), minusA(-1.0f, 0.0f, 0.0f, -2.0f);
	const float e10 = std::exp(10.0f);
	struct Case
	{
		const char *what;
		float4 result, expected;
	};
	const Case cases[] = {
		{"lerp 0 gives a", sky::lerp(0.0f, a, b), a},
		{"lerp 1 gives b", sky::lerp(1.0f, a, b), b},
		{"lerp 2 extrapolates to 2b - a", sky::lerp(2.0f, a, b), float4(-1.0f, 2.0f, 0.0f, 6.0f)},
		{"slerp of equal vectors", sky::slerp(a, a, 0.3f), a},
		// Opposite vectors: r is zero, so only a cos(pi x) is left.
		{"slerp of opposite vectors", sky::slerp(a, minusA, 0.25f), a * std::cos(3.14159265f * 0.25f)},
		{"slerp half way along a right angle", sky::slerp(a, b, 0.5f), float4(0.70710678f, 0.70710678f, 0.0f, 2.0f * 0.70710678f + 4.0f * 0.70710678f)},
		{"exp clamps above", sky::exp(float4(50.0f, 10.0f, 0.0f, 11.0f)), float4(e10, e10, 1.0f, e10)},
		{"exp clamps below", sky::exp(float4(-50.0f, -10.0f, 1.0f, -11.0f)), float4(1.0f / e10, 1.0f / e10, std::exp(1.0f), 1.0f / e10)},
		{"length ignores w", float4(sky::length(float4(3.0f, 4.0f, 0.0f, 100.0f)), 0.0f, 0.0f, 0.0f), float4(5.0f, 0.0f, 0.0f, 0.0f)},
		{"min keeps the smaller", sky::min(float4(1.0f, 5.0f, -2.0f, 0.0f), float4(2.0f, 4.0f, -3.0f, 0.0f)), float4(1.0f, 4.0f, -3.0f, 0.0f)},
		{"max keeps the larger", sky::max(float4(1.0f, 5.0f, -2.0f, 0.0f), float4(2.0f, 4.0f, -3.0f, 0.0f)), float4(2.0f, 5.0f, -2.0f, 0.0f)},
		{"pow", sky::pow(float4(4.0f, 9.0f, 1.0f, 0.0f), 0.5f), float4(2.0f, 3.0f, 1.0f, 0.0f)},
		{"log", sky::log(float4(1.0f, std::exp(2.0f), 1.0f, 1.0f)), float4(0.0f, 2.0f, 0.0f, 0.0f)},
	};
	for (const Case &c : cases)
	{
		EXPECT_NEAR(c.result.x, c.expected.x, 1e-5f * std::max(1.0f, std::fabs(c.expected.x))) << c.what;
		EXPECT_NEAR(c.result.y, c.expected.y, 1e-5f * std::max(1.0f, std::fabs(c.expected.y))) << c.what;
		EXPECT_NEAR(c.result.z, c.expected.z, 1e-5f * std::max(1.0f, std::fabs(c.expected.z))) << c.what;
		EXPECT_NEAR(c.result.w, c.expected.w, 1e-5f * std::max(1.0f, std::fabs(c.expected.w))) << c.what;
	}
	// A zero logarithm is minus infinity, unreported.
	EXPECT_TRUE(std::isinf(sky::log(float4(0.0f, 1.0f, 1.0f, 1.0f)).x));
}

TEST(SkyHelpers, DirectionsPointerViewsAndAllocation)
{
	const vec3 east = sky::DirectionFromAngles(0.0, 0.0), north = sky::DirectionFromAngles(1.5707963267948966, 0.0);
	const vec3 up = sky::DirectionFromAngles(0.7, 1.5707963267948966);
	EXPECT_NEAR(east.x, 1.0f, 1e-7f);
	EXPECT_NEAR(north.y, 1.0f, 1e-7f);
	EXPECT_NEAR(north.x, 0.0f, 1e-7f);
	EXPECT_NEAR(up.z, 1.0f, 1e-7f);
	const vec3 d = sky::DirectionFromAngles(2.0, -0.4);
	EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-6f);
	EXPECT_NEAR(d.z, std::sin(-0.4f), 1e-6f);

	vec2 v(3.0f, 4.0f);
	const float *p = v;
	EXPECT_EQ(p, &v.x);
	EXPECT_EQ(p[1], 4.0f);
	const vec2 scaled = 2.0f * v;
	EXPECT_EQ(scaled, vec2(6.0f, 8.0f));

	// Without an interface the pair goes through the runtime library.
	void *block = sky::MemoryInterfaceAllocate(64, nullptr);
	ASSERT_NE(block, nullptr);
	static_cast<unsigned char *>(block)[63] = 1;
	sky::MemoryInterfaceFree(block, nullptr);
}
