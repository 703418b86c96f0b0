/*
 * Pins the vector exponential's cutoff and accuracy, and the arithmetic operators on float4 and
 * vec3, using small values whose products are exact in float so that == is a fair test.
 */
#include "Sky/Float4Operators.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::sky;
using vanto::crossplatform::vec3;

TEST(Float4Operators, ExpVCutsOffAndDropsW)
{
	const float4 e = ExpV(float4(-10.5f, 0.0f, 1.0f, 3.0f));
	// Below the cutoff the lane is exactly 0, not e^-10.5, about 0.00003.
	EXPECT_EQ(e.x, 0.0f);
	EXPECT_EQ(e.y, 1.0f);
	EXPECT_FLOAT_EQ(e.z, std::exp(1.0f));
	EXPECT_EQ(e.w, 0.0f);
	// Its lanes stay within 2 ulp of e^x across the range it passes.
	for (float x = -10.0f; x <= 10.0f; x += 0.0137f)
	{
		const float got = ExpV(float4(x, -x * 0.5f, x * 0.25f, 0.0f)).x, want = std::exp(x);
		// The nextafter difference is one ulp at the expected value, so the bound scales with e^x.
		EXPECT_LE(std::fabs(got - want), 2.0f * (std::nextafter(want, 1e30f) - want)) << "e^" << x;
	}
}

TEST(Float4Operators, NegationScalarMinusAndProducts)
{
	const float4 a(1.0f, -2.0f, 3.0f, 4.0f);
	const float4 n = -a;
	EXPECT_TRUE(n.x == -1.0f && n.y == 2.0f && n.z == -3.0f && n.w == -4.0f);
	const float4 d = 1.0f - a;
	EXPECT_TRUE(d.x == 0.0f && d.y == 3.0f && d.z == -2.0f && d.w == -3.0f);
	float4 p = a;
	p *= float4(2.0f, 3.0f, 0.5f, 0.0f);
	EXPECT_TRUE(p.x == 2.0f && p.y == -6.0f && p.z == 1.5f && p.w == 0.0f);
	vec3 colour(1.0f, 2.0f, 4.0f);
	// The w of 100 must have no effect on a vec3.
	colour *= float4(0.5f, 0.25f, 2.0f, 100.0f);
	EXPECT_TRUE(colour.x == 0.5f && colour.y == 0.5f && colour.z == 8.0f);
	const vec3 c = cross(vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f));
	EXPECT_TRUE(c.x == 0.0f && c.y == 0.0f && c.z == 1.0f);
}
