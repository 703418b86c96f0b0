/*
 * Checks conversions between calendar dates, zero-based days of the year and day numbers counted
 * from 0 at the start of 1 January 2000, then the wrapping of angles in degrees and radians. Fixed
 * dates pin the epoch and the leap-year rule first. A day-by-day sweep then feeds each
 * conversion's result into the next, so an error in one direction shows up as a mismatch in
 * another.
 */
#include "Sky/Angles.h"
#include "Sky/Calendar.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::sky;

TEST(Calendar, DayNumbersOfDates)
{
	EXPECT_EQ(DayNumberFromDate(2000, 1, 1), 0.0);
	EXPECT_EQ(DayNumberFromDate(1999, 12, 31), -1.0);
	EXPECT_EQ(DayNumberFromDate(2020, 6, 20), 7476.0);
	EXPECT_EQ(DayNumber(2000, 0, 0), 0.0);
	// Day of year 171 is 20 June in a leap year: 31+29+31+30+31 = 152 days before June, plus 19.
	EXPECT_EQ(DayNumber(2020, 171, 0.5), 7476.5);
	// 1900 and 2100 are common years.
	EXPECT_EQ(DayNumberFromDate(1900, 3, 1) - DayNumberFromDate(1900, 2, 28), 1.0);
	EXPECT_EQ(DayNumberFromDate(2100, 3, 1) - DayNumberFromDate(2100, 2, 28), 1.0);
	EXPECT_EQ(DayNumberFromDate(2000, 3, 1) - DayNumberFromDate(2000, 2, 28), 2.0);
	EXPECT_EQ(DayNumberFromDate(1900, 1, 1), -36524.0);
}

TEST(Calendar, LeapYears)
{
	EXPECT_EQ(DaysInYear(1900), 365);
	EXPECT_EQ(DaysInYear(2000), 366);
	EXPECT_EQ(DaysInYear(2024), 366);
	EXPECT_EQ(DaysInYear(2023), 365);
}

TEST(Calendar, MonthAndDayOfADayOfYear)
{
	int month = 0, day = 0;
	// Index 59 follows the 31 days of January and 28 of February, so it is 29 February or 1 March
	// depending on the year.
	MonthAndDayFromDayOfYear(2000, month, day, 59);
	EXPECT_EQ(month, 2);
	EXPECT_EQ(day, 29);
	MonthAndDayFromDayOfYear(2001, month, day, 59);
	EXPECT_EQ(month, 3);
	EXPECT_EQ(day, 1);
	// A common year's last index is 364, so 365 must leave both outputs untouched.
	month = 7, day = 8;
	MonthAndDayFromDayOfYear(2001, month, day, 365);
	EXPECT_EQ(month, 7);
	EXPECT_EQ(day, 8);
}

TEST(Calendar, DateOfADayNumberIsTheDayItFallsIn)
{
	int y = 0, m = 0, d = 0;
	DateFromDayNumber(0.75, y, m, d);
	EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
	// Negative day numbers round down; truncating -0.5 to 0 would give 1 January 2000.
	DateFromDayNumber(-0.5, y, m, d);
	EXPECT_EQ(y * 10000 + m * 100 + d, 19991231);
	// A day number no calendar names changes nothing.
	y = m = d = 3;
	DateFromDayNumber(1e300, y, m, d);
	DateFromDayNumber(std::nan(""), y, m, d);
	EXPECT_EQ(y * 10000 + m * 100 + d, 30303);
}

TEST(Calendar, EveryDayRoundTripsThroughDatesAndDaysOfYear)
{
	// Across 1900 (a century year that is not a leap year) and 2000 (one that is).
	const int first = int(DayNumberFromDate(1896, 1, 1)), last = int(DayNumberFromDate(2105, 1, 1));
	int previous = -1;
	for (int n = first; n < last; n++)
	{
		int y = 0, m = 0, d = 0;
		DateFromDayNumber(n + 0.5, y, m, d);
		ASSERT_EQ(DayNumberFromDate(y, m, d), double(n)) << y << "-" << m << "-" << d;
		const int dayOfYear = DayOfYearFromDate(y, m, d);
		// The index restarts at 0 each 1 January, so previous is ignored on the first pass.
		ASSERT_EQ(dayOfYear, m == 1 && d == 1 ? 0 : previous + 1) << n;
		int m2 = 0, d2 = 0;
		MonthAndDayFromDayOfYear(y, m2, d2, dayOfYear);
		ASSERT_EQ(m2, m);
		ASSERT_EQ(d2, d);
		ASSERT_EQ(DayNumber(y, dayOfYear, 0.25), n + 0.25);
		previous = dayOfYear;
	}
}

TEST(Angles, Wrapping)
{
	EXPECT_EQ(WrapDegrees(370.0), 10.0);
	EXPECT_EQ(WrapDegrees(-30.0), 330.0);
	EXPECT_EQ(WrapDegrees(-720.0), 0.0);
	EXPECT_EQ(WrapDegrees(1e6 + 90.0), 10.0);
	// Far beyond any date the whole turns are still removed, in constant time.
	for (double huge : {1e30, -1e30, 3.0e18, 1e300})
	{
		const double d = WrapDegrees(huge), r = WrapRadians(huge);
		EXPECT_TRUE(d >= 0.0 && d < 360.0) << huge;
		EXPECT_TRUE(r >= 0.0 && r < 6.2831853072 + 1e-6) << huge;
	}
	EXPECT_EQ(WrapDegrees(1e30), std::fmod(1e30, 360.0));
	EXPECT_EQ(WrapDegreesSigned(180.0), 180.0);
	// The signed range excludes -180 and includes 180, giving each direction one value.
	EXPECT_EQ(WrapDegreesSigned(-180.0), 180.0);
	EXPECT_EQ(WrapDegreesSigned(270.0), -90.0);
	EXPECT_EQ(WrapDegreesSigned(-1000.0), 80.0);
	EXPECT_FLOAT_EQ(WrapRadians(-1.0), float(6.2831853072 - 1.0));
	EXPECT_FLOAT_EQ(WrapRadians(7.0), float(7.0 - 6.2831853072));
	EXPECT_NEAR(SinDegrees(30.0), 0.5, 1e-9);
	EXPECT_NEAR(CosDegrees(60.0), 0.5, 1e-9);
}
