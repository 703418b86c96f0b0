/*
 * Fills the height table in one pass, moving a terrace index forward as the input rises.
 */
#include "Terrain/RidgeFilter.h"

#include <cstddef>

namespace vanto::terrain
{
	RidgeFilter::RidgeFilter()
	{
		constexpr int terraceCount = 3;
		const float halfWidth = kPlateauWidth / 2.0f;
		auto levelOf = [](int t) { return t < terraceCount ? kTerraces[t] : 1.0f; };
		table.resize(kTableSize);
		int t = 0;
		float previousEdge = 0.0f, previousLevel = 0.0f;
		for (int j = 0; j < kTableSize; j++)
		{
			const float x = float(j) / float(kTableSize - 1);
			float level = levelOf(t);
			const float edge = t < terraceCount ? level + halfWidth : 1.0f;
			// At most one terrace is passed per entry.
			if (x > edge)
			{
				previousEdge = edge;
				t++;
				previousLevel = level;
				level = levelOf(t);
			}
			const float start = t < terraceCount ? level - halfWidth : 1.0f;
			// Shelves take their level and gaps are interpolated: x = 0.25 is halfway from 0.2 to
			// 0.3 and gives 0.25. The 0.5 and 0.75 shelves overlap, so past 0.7 the table steps
			// straight up.
			table[std::size_t(j)] = start > x ? previousLevel + (x - previousEdge) * (level - previousLevel) / (start - previousEdge) : level;
		}
	}
}
