#pragma once
// Float-to-integer conversion that is defined for every input. A plain cast
// of NaN or of a value beyond the target's range is undefined behaviour, and
// indices, seeds and counts derived from user data must never hit that.
#include <cmath>
#include <limits>

namespace vanto::math
{
	// Truncates toward zero into [lo, hi] (by default the whole range of Int);
	// NaN gives 0.
	template <typename Int>
	Int SaturatingCast(double value, Int lo = std::numeric_limits<Int>::lowest(),
								 Int hi = std::numeric_limits<Int>::max())
	{
		if (std::isnan(value))
			return 0;
		if (value <= double(lo))
			return lo;
		// double(hi) may round up to 2^N, which is itself out of range.
		if (value >= double(hi))
			return hi;
		return Int(value);
	}
}
