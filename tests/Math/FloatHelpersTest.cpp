#include "Math/FloatHelpers.h"

#include <gtest/gtest.h>

using namespace vanto::math;

TEST(FloatHelpers, SafeLog10)
{
	float out = -1;
	for (float x : {0.f, 1e-9f, 1.f})
	{
		SafeLog10(x, out);
		EXPECT_EQ(out, 0.f) << x;
	}
	SafeLog10(1000.f, out);
	EXPECT_NEAR(out, 3.f, 1e-6f);
}

TEST(FloatHelpers, SplitDecimalExponent)
{
	const struct
	{
		float x, mantissa;
		int exponent;
	} cases[] = {
		{0.f, 1.f, 0},
		{2500.f, 2.5f, 3},
		{5000.f, 0.5f, 4}, // log10 = 3.699 rounds up
		{0.02f, 2.f, -2},
		{1.f, 1.f, 0},
		{-2500.f, -2.5f, 3}, // the sign stays in the mantissa
	};
	for (const auto &c : cases)
	{
		float mantissa = 0;
		int exponent = 99;
		SplitDecimalExponent(c.x, mantissa, exponent);
		EXPECT_EQ(exponent, c.exponent) << c.x;
		EXPECT_NEAR(mantissa, c.mantissa, 1e-5f) << c.x;
	}
}

TEST(FloatHelpers, InsidePlanes4ReadsWholeGroups)
{
	// Planes x <= 1, y <= 1, z <= 1, −x <= 1, then one that rejects x > 0.5;
	// entries 5 to 7 pad the second group with planes that exclude nothing.
	const float nx[8] = {1, 0, 0, -1, 1, 0, 0, 0};
	const float ny[8] = {0, 1, 0, 0, 0, 0, 0, 0};
	const float nz[8] = {0, 0, 1, 0, 0, 0, 0, 0};
	const float d[8] = {1, 1, 1, 1, 0.5f, 0, 0, 0};
	const float inside[3] = {0.2f, 0.3f, 1.f}; // on the plane z = 1 counts as inside
	const float beyondFifth[3] = {0.7f, 0, 0};
	const float outside[3] = {0, 2, 0};
	EXPECT_TRUE(InsidePlanes4(inside, nx, ny, nz, d, 5));
	EXPECT_FALSE(InsidePlanes4(beyondFifth, nx, ny, nz, d, 5));
	EXPECT_TRUE(InsidePlanes4(beyondFifth, nx, ny, nz, d, 4));
	EXPECT_FALSE(InsidePlanes4(outside, nx, ny, nz, d, 4));
	EXPECT_TRUE(InsidePlanes4(outside, nx, ny, nz, d, 0));
}
