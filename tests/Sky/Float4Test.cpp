/*
 * Pins the arithmetic, conversions and maths helpers of float4 with values worked by hand. Several
 * cases put a telling number in w to show whether a function uses it: dot3, cross and length leave
 * it out, while maxComponent counts it. Others fix what happens at the edges, such as zero
 * vectors, NaN and arguments out of range.
 */
#include "Sky/Float4.h"
#include "support/Float4Expect.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

using vanto::sky::float4;
namespace sky = vanto::sky;

namespace
{
	void ExpectFloat4(const float4 &expected, const float4 &actual, float tolerance = 1e-6f)
	{
		vanto::test::ExpectFloat4Near(expected, actual, tolerance);
	}
}

TEST(Float4, OperatorsAreComponentWise)
{
	float4 a(1, 2, 3, 4), b(5, 6, 7, 8);
	ExpectFloat4({6, 8, 10, 12}, a + b);
	ExpectFloat4({-4, -4, -4, -4}, a - b);
	ExpectFloat4({5, 12, 21, 32}, a * b);
	ExpectFloat4({5, 3, 7.0f / 3.0f, 2}, b / a);
	ExpectFloat4({2, 4, 6, 8}, a * 2.0f);
	ExpectFloat4({2, 4, 6, 8}, 2.0f * a);
	float4 c = a;
	c += b;
	c -= a;
	// a + b - a is b again; doubling and then quartering it leaves b / 2.
	ExpectFloat4(b, c);
	c *= 2.0f;
	c /= 4.0f;
	ExpectFloat4({2.5f, 3, 3.5f, 4}, c);
	// 38; with w included it would be 70.
	EXPECT_FLOAT_EQ(1 * 5 + 2 * 6 + 3 * 7, a.dot3(b));

	const float raw[4] = {9, 8, 7, 6};
	c = raw;
	ExpectFloat4({9, 8, 7, 6}, c);
	const float *p = c;
	// The conversion points at the object's own x, not at a copy.
	EXPECT_EQ(&c.x, p);
	EXPECT_EQ(7.0f, p[2]);
	c.Zero();
	ExpectFloat4({0, 0, 0, 0}, c);
	c = vanto::crossplatform::vec4(1, 2, 3, 4);
	ExpectFloat4(a, c);
}

TEST(Float4, NormaliseVec3)
{
	vanto::crossplatform::vec3 v(3, 0, 4);
	sky::Normalise(v);
	EXPECT_FLOAT_EQ(0.6f, v.x);
	EXPECT_FLOAT_EQ(0.0f, v.y);
	EXPECT_FLOAT_EQ(0.8f, v.z);
	vanto::crossplatform::vec3 zero(0, 0, 0);
	sky::Normalise(zero);
	// A zero vector is not guarded against: dividing by its length gives a non-finite result, and
	// callers must expect that.
	EXPECT_FALSE(std::isfinite(zero.x));
}

TEST(Float4, CrossSaturateMaxAndClamp)
{
	ExpectFloat4({0, 0, 1, 0}, sky::cross(float4(1, 0, 0, 7), float4(0, 1, 0, 7)));
	ExpectFloat4({0, 0.5f, 1, 1}, sky::saturate(float4(-1, 0.5f, 2, 1)));
	// NaN must pass through rather than be clamped to 0 or 1, which depends on the order of the
	// comparisons.
	EXPECT_TRUE(std::isnan(sky::saturate(float4(NAN, 0, 0, 0)).x));
	EXPECT_EQ(9.0f, sky::maxComponent(float4(1, -3, 2, 9)));
	EXPECT_EQ(2.0f, sky::clamp(5.0f, 0.0f, 2.0f));
	EXPECT_EQ(0.0f, sky::clamp(-1.0f, 0.0f, 2.0f));
	EXPECT_EQ(1.5f, sky::clamp(1.5f, 0.0f, 2.0f));
}

TEST(Float4, ExpClampsItsArgumentAndReportsErrno)
{
	EXPECT_FLOAT_EQ(std::exp(10.0f), sky::exp(50.0f));
	EXPECT_FLOAT_EQ(std::exp(-10.0f), sky::exp(-50.0f));
	EXPECT_FLOAT_EQ(std::exp(0.5f), sky::exp(0.5f));
	ExpectFloat4({std::exp(10.0f), std::exp(-10.0f), 1, std::exp(1.0f)}, sky::exp(float4(50, -50, 0, 1)), 1e-2f);

	vanto::test::StreamCapture err(std::cerr);
	// A stale error is planted before the call: exp must report it on cerr, clear it and still
	// return the right value.
	errno = ERANGE;
	EXPECT_FLOAT_EQ(1.0f, sky::exp(0.0f));
	EXPECT_EQ(0, errno);
	EXPECT_NE(std::string::npos, err.str().find("): warning B0001: WARNING: errno!=0: "));
}

TEST(Float4, InterpolationAndComponentMaths)
{
	float4 a(1, 2, 3, 4), b(3, 2, 1, 0);
	ExpectFloat4(a, sky::lerp(0.0f, a, b));
	ExpectFloat4(b, sky::lerp(1.0f, a, b));
	// t is not clamped, so 2 extrapolates: 1 + 2 x (3 - 1) = 5.
	ExpectFloat4({5, 2, -1, -4}, sky::lerp(2.0f, a, b));

	ExpectFloat4({1, 2, 1, 0}, sky::min(a, b));
	ExpectFloat4({3, 2, 3, 4}, sky::max(a, b));
	ExpectFloat4({1, 4, 9, 16}, sky::pow(a, 2.0f));
	ExpectFloat4({0, std::log(2.0f), std::log(3.0f), std::log(4.0f)}, sky::log(a));
	EXPECT_FLOAT_EQ(5.0f, sky::length(float4(3, 4, 0, 100)));
}

TEST(Float4, SlerpFollowsTheArc)
{
	float4 x(1, 0, 0, 0), y(0, 1, 0, 0);
	// Halfway along a quarter circle is 45 degrees, so both components are 0.707; a straight lerp
	// would give 0.5.
	const float h = std::sqrt(0.5f);
	ExpectFloat4({h, h, 0, 0}, sky::slerp(x, y, 0.5f));
	ExpectFloat4(y, sky::slerp(x, y, 1.0f));
	// Equal directions have no angle between them, so dividing by its sine would fail.
	ExpectFloat4(x, sky::slerp(x, x, 0.7f));
	// Opposite directions: no plane to rotate in, so only the cosine term remains.
	ExpectFloat4(x * std::cos(3.14159265f * 0.25f), sky::slerp(x, float4(-1, 0, 0, 0), 0.25f));
}
