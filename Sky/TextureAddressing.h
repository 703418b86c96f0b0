#pragma once
// The cell pair, weight and addressing shared by the float4 tables. Cell i
// sits at coordinate i/N, so coordinate 0 draws wholly from cell 0 and
// coordinate 1 lands on the first cell past the end.
#include <cmath>

namespace vanto::sky::detail
{
	struct AxisSample
	{
		int i1, i2;
		float weight;
	};

	inline AxisSample FloorIndex(float u, int n)
	{
		float s = u * float(n);
		// Keep the integer conversion defined for NaN and huge coordinates.
		if (!(s == s))
			s = 0.0f;
		else if (s > 1.0e9f)
			s = 1.0e9f;
		else if (s < -1.0e9f)
			s = -1.0e9f;
		int i1 = s > 0.0f ? int(s) : int(s - 1.0f);
		return {i1, i1 + 1, s - float(i1)};
	}

	// Wrap or clamp an index; in border mode it stays as it is and the caller
	// reads the border value when InRange fails.
	inline int Address(int i, int n, bool wrap, bool useBorder)
	{
		if (wrap)
		{
			i %= n;
			if (i < 0)
				i += n;
			return i;
		}
		if (useBorder)
			return i;
		if (i < 0)
			i = 0;
		if (i > n - 1)
			i = n - 1;
		return i;
	}

	inline bool InRange(int i, int n)
	{
		return i >= 0 && i < n;
	}
}
