#pragma once
// Float-to-int conversions that stay defined for NaN and huge values.
#include <cmath>

namespace vanto::sky
{
	// Truncates toward zero into [lo, hi]; NaN gives 0.
	inline int SaturateToInt(double v, int lo = -(1 << 30), int hi = (1 << 30))
	{
		if (std::isnan(v))
			return 0;
		if (v <= double(lo))
			return lo;
		if (v >= double(hi))
			return hi;
		return int(v);
	}
}
