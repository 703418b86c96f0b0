#pragma once
// Calendar arithmetic on day numbers: days since 1 January 2000, 00:00 UT.
// The integer part (rounded down) names the day, the fraction the time of day.

namespace vanto::sky
{
	// The day number of 00:00 on a Gregorian date (month 1-12, day 1-31).
	double DayNumberFromDate(int year, int month, int day);
	// The day number of a zero-based day of the year plus a fraction of a day.
	double DayNumber(int year, int dayOfYear, double fractionOfDay);
	// Month (1-12) and day (1-31) of a zero-based day of the year. A day past
	// the end of the year leaves both outputs as they were.
	void MonthAndDayFromDayOfYear(int year, int &month, int &day, int dayOfYear);
	// Zero-based day of the year of a date.
	int DayOfYearFromDate(int year, int month, int day);
	int DaysInYear(int year);
	// The calendar date of the day a day number falls in.
	void DateFromDayNumber(double dayNumber, int &year, int &month, int &day);
}
