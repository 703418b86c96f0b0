#pragma once

namespace vanto::clouds
{
	// Exponent of the power of two nearest to the value on a logarithmic scale,
	// ties going up; the value is read as unsigned and 0 counts as 1. Limited to
	// 30 so that the power always fits a signed int.
	int NearestPowerOfTwoExponent(int value);
	// 1 << NearestPowerOfTwoExponent(value): 11 gives 8, 12 gives 16, 0 gives 1.
	int NearestPowerOfTwo(int value);
}
