#include "Clouds/CellsComingIntoView.h"

#include <algorithm>

namespace vanto::clouds
{
	namespace
	{
		// Along one axis: the texels [lo, hi) of the range (clipped to size),
		// and the first and end cells whose texels all lie in [tracedLo, tracedHi),
		// as texel bounds on the grid (inLo == inHi when there are none).
		struct Axis
		{
			int lo = 0, hi = 0, inLo = 0, inHi = 0;
		};

		Axis MakeAxis(int rangeLo, int rangeHi, int tracedLo, int tracedHi, int scale, int size)
		{
			Axis a;
			a.lo = std::max(rangeLo, 0);
			a.hi = std::min(rangeHi, size);
			a.inLo = a.inHi = a.lo;
			if (a.hi <= a.lo)
				return a;
			bool found = false;
			for (int cell = a.lo / scale * scale; cell < a.hi; cell += scale)
			{
				const int lo = std::max(cell, a.lo), hi = std::min(cell + scale, a.hi);
				if (lo >= tracedLo && hi <= tracedHi)
				{
					if (!found)
						a.inLo = lo;
					a.inHi = hi;
					found = true;
				}
			}
			return a;
		}
	}

	void GetCellsComingIntoView(const int4 &range, const int4 &traced, int2 scale, int2 size, int4 rects[4])
	{
		for (int i = 0; i < 4; i++)
			rects[i] = int4(0, 0, 0, 0);
		const Axis x = MakeAxis(range.x, range.z, traced.x, traced.z, std::max(scale.x, 1), size.x);
		const Axis y = MakeAxis(range.y, range.w, traced.y, traced.w, std::max(scale.y, 1), size.y);
		if (x.hi <= x.lo || y.hi <= y.lo)
			return;
		if (x.inLo == x.inHi || y.inLo == y.inHi)
		{
			rects[0] = int4(x.lo, y.lo, x.hi, y.hi);
			return;
		}
		// The traced cells fill [x.inLo, x.inHi) x [y.inLo, y.inHi): the
		// traced cells along each axis are one run, so every other cell lies
		// in the rows below or above it, or beside it within its rows.
		rects[0] = int4(x.lo, y.lo, x.hi, y.inLo);
		rects[1] = int4(x.lo, y.inHi, x.hi, y.hi);
		rects[2] = int4(x.lo, y.inLo, x.inLo, y.inHi);
		rects[3] = int4(x.inHi, y.inLo, x.hi, y.inHi);
	}
}
