#include "Sky/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using vanto::sky::FloatToHalf;

namespace
{
	// An independent conversion in double arithmetic: scale into the half's
	// integer steps and round (half up in the table's normal range, biased
	// exponents 1..29; to nearest even elsewhere).
	uint16_t ReferenceHalf(float f)
	{
		uint16_t sign = std::signbit(f) ? 0x8000 : 0;
		if (f == 0.0f)
			return 0;
		if (std::isnan(f))
			return 0xffff; // only the class is compared for NaN
		double a = std::fabs(double(f));
		if (std::isinf(f) || a >= 65520.0)
			return sign | 0x7c00;
		auto roundEven = [](double q) {
			double r = std::floor(q);
			double frac = q - r;
			if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0))
				r += 1.0;
			return r;
		};
		if (a < std::ldexp(1.0, -14))
			return sign | uint16_t(roundEven(a * std::ldexp(1.0, 24)));
		int e = std::ilogb(a);
		double q = a / std::ldexp(1.0, e - 10);
		double r = e <= 14 ? std::floor(q + 0.5) : roundEven(q);
		return sign | uint16_t(((e + 15) << 10) + int(r) - 1024);
	}
}

TEST(HalfFloat, KnownValues)
{
	struct Case
	{
		float value;
		uint16_t bits;
	};
	const Case cases[] = {
		{1.0f, 0x3c00},
		{-2.0f, 0xc000},
		{0.5f, 0x3800},
		{65504.0f, 0x7bff},
		{65520.0f, 0x7c00},
		{1.0e6f, 0x7c00},
		{-1.0e6f, 0xfc00},
		{std::ldexp(1.0f, -24), 0x0001},
		{std::ldexp(1.0f, -14), 0x0400},
		{-0.0f, 0x0000},
		{0.0f, 0x0000},
		{INFINITY, 0x7c00},
		{-INFINITY, 0xfc00},
		{1.0f + std::ldexp(1.0f, -11), 0x3c01}, // a tie rounds up on the table path
		{std::ldexp(1.0f, -25), 0x0000},       // a subnormal tie goes to even
		{std::ldexp(3.0f, -25), 0x0002},
		{1.0e-10f, 0x0000},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.bits, FloatToHalf(c.value)) << c.value;
}

TEST(HalfFloat, NanStaysNan)
{
	for (uint32_t bits : {0x7fc00000u, 0x7f800001u, 0xffc00000u, 0x7f802000u})
	{
		uint16_t h = FloatToHalf(std::bit_cast<float>(bits));
		EXPECT_EQ(0x7c00, h & 0x7c00) << std::hex << bits;
		EXPECT_NE(0, h & 0x03ff) << std::hex << bits;
		EXPECT_EQ((bits >> 16) & 0x8000, h & 0x8000u);
	}
}

TEST(HalfFloat, MatchesIndependentConversionAcrossTheRange)
{
	// A prime stride visits every exponent with varied mantissas; the extra
	// loop adds exact ties and their neighbours in every binade.
	int checked = 0;
	for (uint64_t bits = 0; bits < 0x100000000ull; bits += 65521)
	{
		float f = std::bit_cast<float>(uint32_t(bits));
		if (std::isnan(f))
			continue;
		ASSERT_EQ(ReferenceHalf(f), FloatToHalf(f)) << std::hex << bits;
		checked++;
	}
	for (int e = -30; e <= 16; e++)
		for (int m = 0; m < 1024; m += 37)
			for (float delta : {-1.0f, 0.0f, 1.0f})
			{
				float tie = std::ldexp(float(2048 + 2 * m + 1), e - 11);
				float f = std::nextafter(tie, tie + delta * tie);
				for (float v : {f, -f})
				{
					ASSERT_EQ(ReferenceHalf(v), FloatToHalf(v)) << v;
					checked++;
				}
			}
	EXPECT_GT(checked, 60000);
}
