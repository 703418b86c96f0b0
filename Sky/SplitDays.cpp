/*
 * Splits a day count into a day rounded down and the time within it, each unit passing its
 * remainder to the next: -0.25 gives day -1, hour 18.
 */
#include "Sky/SplitDays.h"

#include <cmath>

namespace vanto::sky
{
	DayParts SplitDays(double days)
	{
		DayParts p;
		// Such counts get the default parts, as converting them to int32_t could overflow.
		if (!std::isfinite(days) || std::fabs(days) >= 1e9)
			return p;
		double whole = std::trunc(days);
		if (days < 0.0 && whole != days)
			whole -= 1.0;
		p.day = int32_t(whole);
		double rest = (days - whole) * 24.0;
		p.hour = int32_t(rest);
		rest = (rest - p.hour) * 60.0;
		p.minute = int32_t(rest);
		rest = (rest - p.minute) * 60.0;
		p.second = int32_t(rest);
		rest = (rest - p.second) * 1000.0;
		p.millisecond = int32_t(rest);
		return p;
	}
}
