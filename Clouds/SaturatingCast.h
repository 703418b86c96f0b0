#pragma once
#include <cmath>
#include <limits>

namespace vanto::clouds
{
	// Float-to-integer conversion that is defined for every input: NaN gives 0
	// and values beyond the target's range give its nearest limit. A plain cast
	// of such values is undefined behaviour, and lookups, seeds and indices
	// derived from user data must never hit that.
	template <typename Int>
	Int SaturatingCast(double value)
	{
		if (std::isnan(value))
			return 0;
		constexpr Int lowest = std::numeric_limits<Int>::lowest();
		constexpr Int highest = std::numeric_limits<Int>::max();
		if (value <= double(lowest))
			return lowest;
		// double(highest) may round up to 2^N, which is itself out of range.
		if (value >= double(highest))
			return highest;
		return Int(value);
	}

	// Truncation toward zero, minus one for any negative value (so -2.0 gives -3
	// with a fraction of 1): the lattice rule of the grids and noise tables,
	// saturated. Interpolation gives the same result either way.
	inline int SaturatingFloorIndex(double value)
	{
		int i = SaturatingCast<int>(value);
		if (value < 0.0 && i > std::numeric_limits<int>::lowest())
			--i;
		return i;
	}

	// Lattice coordinates far beyond the int range are brought back by whole
	// periods, so they still truncate to an index with a fraction in [0, 1)
	// instead of saturating with a meaningless fraction. Coordinates below
	// 2^30 are returned unchanged.
	inline double ReduceLatticeCoordinate(double value, int period)
	{
		if (std::fabs(value) < 1073741824.0 || period <= 0)
			return value;
		return std::fmod(value, double(period));
	}
}
