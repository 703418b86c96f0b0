/*
 * Rounds the base-2 logarithm: 12 gives 3.58 + 0.5, truncated to 4, while -1 reads as 4294967295
 * and stops at 30.
 */
#include "Clouds/PowerOfTwo.h"

#include <cmath>

namespace vanto::clouds
{
	int NearestPowerOfTwoExponent(int value)
	{
		double v = double(unsigned(value));
		if (std::fabs(v) < 1e-8)
			v = 1.0;
		const int e = int(std::log(v) / std::log(2.0) + 0.5);
		return e < 0 ? 0 : (e > 30 ? 30 : e);
	}

	int NearestPowerOfTwo(int value)
	{
		return 1 << NearestPowerOfTwoExponent(value);
	}
}
