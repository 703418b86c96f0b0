#include "Sky/Calendar.h"

#include <cmath>

namespace vanto::sky
{
	namespace
	{
		int MonthLength(int year, int monthIndex)
		{
			static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
			if (monthIndex == 1 && DaysInYear(year) == 366)
				return 29;
			return lengths[monthIndex];
		}
	}

	double DayNumberFromDate(int year, int month, int day)
	{
		// Integer divisions truncate; day 0 is 1 January 2000. The century
		// term keeps 1900 and 2100 common years, so every Gregorian date
		// round-trips through DateFromDayNumber.
		return double(367 * year - 7 * (year + (month + 9) / 12) / 4 - 3 * ((year + (month - 9) / 7) / 100 + 1) / 4 +
					  275 * month / 9 + day - 730516);
	}

	double DayNumber(int year, int dayOfYear, double fractionOfDay)
	{
		int month = 0, day = 0;
		MonthAndDayFromDayOfYear(year, month, day, dayOfYear);
		return DayNumberFromDate(year, month, day) + fractionOfDay;
	}

	void MonthAndDayFromDayOfYear(int year, int &month, int &day, int dayOfYear)
	{
		int n = dayOfYear;
		for (int m = 0; m < 12; m++)
		{
			const int length = MonthLength(year, m);
			if (n - length < 0)
			{
				month = m + 1;
				day = n + 1;
				return;
			}
			n -= length;
		}
	}

	int DayOfYearFromDate(int year, int month, int day)
	{
		int n = 0;
		for (int m = 0; m < month - 1 && m < 12; m++)
			n += MonthLength(year, m);
		return n + day - 1;
	}

	int DaysInYear(int year)
	{
		if (year % 400 == 0)
			return 366;
		if (year % 100 != 0)
			return year % 4 == 0 ? 366 : 365;
		return 365;
	}

	void DateFromDayNumber(double dayNumber, int &year, int &month, int &day)
	{
		// A day number no calendar can name leaves the outputs as they were.
		if (!(std::fabs(dayNumber) < 1e9))
			return;
		// Fliegel and Van Flandern, on the Julian day number of the day.
		long long j = (long long)(dayNumber + 2451545.0);
		long long l = j + 68569;
		const long long n = 4 * l / 146097;
		l = l - (146097 * n + 3) / 4;
		const long long i = 4000 * (l + 1) / 1461001;
		l = l - 1461 * i / 4 + 31;
		const long long k = 80 * l / 2447;
		day = int(l - 2447 * k / 80);
		l = k / 11;
		month = int(k + 2 - 12 * l);
		year = int(100 * (n - 49) + i + l);
	}
}
