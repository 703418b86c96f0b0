#pragma once
#include <cstdint>

namespace vanto::sky
{
	struct DayParts
	{
		int32_t day = 0;
		int32_t hour = 0;
		int32_t minute = 0;
		int32_t second = 0;
		int32_t millisecond = 0;
	};

	// A time in days as the whole day (floor) and the truncated time of day.
	// Non-finite or absurd times give all zeros.
	DayParts SplitDays(double days);
}
