/*
 * Checks that SaturatingCast drops the fraction towards zero, clamps to the type's limits or to
 * explicit bounds, and turns NaN into 0.
 */
#include "Math/SaturatingCast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using vanto::math::SaturatingCast;

TEST(SaturatingCast, TruncatesInsideTheRangeAndSaturatesOutside)
{
	constexpr double inf = std::numeric_limits<double>::infinity();
	constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::lowest();
	struct Case
	{
		double value;
		int full;	 // into the whole int range
		int bounded; // into [-2^30, 2^30]
	};
	// Each value is cast twice. For example, 1e10 gives the int maximum without bounds and 2^30
	// with them, while 1073741823.5 truncates to 2^30 − 1 and so passes both ways.
	const Case cases[] = {
		{0.0, 0, 0},
		{2.9, 2, 2},
		{-2.9, -2, -2},
		{NAN, 0, 0},
		{inf, intMax, 1 << 30},
		{-inf, intMin, -(1 << 30)},
		{1e10, intMax, 1 << 30},
		{-1e10, intMin, -(1 << 30)},
		{2147483647.0, intMax, 1 << 30},
		{-2147483648.0, intMin, -(1 << 30)},
		{1073741823.5, 1073741823, 1073741823},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.full, SaturatingCast<int>(c.value)) << c.value;
		EXPECT_EQ(c.bounded, SaturatingCast<int>(c.value, -(1 << 30), 1 << 30)) << c.value;
	}
	// double(INT64_MAX) rounds up to 2^63, which must not be cast.
	EXPECT_EQ(std::numeric_limits<int64_t>::max(), SaturatingCast<int64_t>(9.3e18));
	// The lower limit is −2^63, about −9.22e18, so −9.3e18 lies just beyond it.
	EXPECT_EQ(std::numeric_limits<int64_t>::lowest(), SaturatingCast<int64_t>(-9.3e18));
	EXPECT_EQ(-5, SaturatingCast<int64_t>(-5.5));
}
