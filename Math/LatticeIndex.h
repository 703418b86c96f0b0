#pragma once
// Lattice indices of the grids and noise tables, from coordinates of any size.
#include "Math/SaturatingCast.h"

#include <cmath>
#include <limits>

namespace vanto::clouds
{
	// Truncation toward zero, minus one for any negative value (so -2.0 gives -3
	// with a fraction of 1): the lattice rule of the grids and noise tables,
	// saturated. Interpolation gives the same result either way.
	inline int SaturatingFloorIndex(double value)
	{
		int i = math::SaturatingCast<int>(value);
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
