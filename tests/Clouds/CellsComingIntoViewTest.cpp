// The cells of an amortized face that came into its range since the last
// trace, as rectangles for a pass that traces them a texel an invocation:
// checked cell by cell against the definition over ranges that slide, grow,
// shrink and jump on a small face.
#include "Clouds/CellsComingIntoView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vanto;
using clouds::int2;
using clouds::int4;

TEST(CellsComingIntoView, TheRectanglesHoldEveryNewCellWholeAndNoOther)
{
	const int2 size(20, 17);
	struct Case
	{
		int4 range, traced;
		int2 scale;
	};
	const Case cases[] = {
		{int4(5, 4, 17, 15), int4(3, 4, 15, 15), int2(3, 2)},		// slid right, off the grid
		{int4(3, 4, 15, 15), int4(5, 4, 17, 15), int2(3, 2)},		// slid left
		{int4(2, 1, 18, 16), int4(5, 4, 14, 12), int2(3, 2)},		// grew on every side
		{int4(5, 4, 14, 12), int4(2, 1, 18, 16), int2(3, 2)},		// shrank: nothing new
		{int4(4, 3, 19, 17), int4(2, 1, 16, 14), int2(3, 2)},		// slid along both axes
		{int4(0, 0, 20, 17), int4(20, 20, 0, 0), int2(3, 2)},		// nothing traced before
		{int4(1, 2, 19, 16), int4(7, 3, 8, 30), int2(3, 2)},		// traced too narrow for a cell
		{int4(0, 0, 25, 30), int4(0, 0, 10, 10), int2(4, 4)},		// range past the face's size
		{int4(3, 5, 11, 9), int4(4, 5, 11, 9), int2(1, 1)},			// a cell a texel
		{int4(6, 6, 6, 12), int4(0, 0, 20, 17), int2(3, 2)},		// empty range
	};
	for (const Case &c : cases)
	{
		int4 rects[4];
		clouds::GetCellsComingIntoView(c.range, c.traced, c.scale, size, rects);
		std::vector<int> covered(size_t(size.x * size.y), 0);
		for (const int4 &r : rects)
			for (int y = r.y; y < r.w; y++)
				for (int x = r.x; x < r.z; x++)
				{
					ASSERT_TRUE(x >= 0 && y >= 0 && x < size.x && y < size.y);
					covered[size_t(y * size.x + x)]++;
				}
		for (int cy = 0; cy < size.y; cy += c.scale.y)
			for (int cx = 0; cx < size.x; cx += c.scale.x)
			{
				const int x0 = std::max(cx, c.range.x), y0 = std::max(cy, c.range.y);
				const int x1 = std::min({cx + c.scale.x, c.range.z, size.x}), y1 = std::min({cy + c.scale.y, c.range.w, size.y});
				if (x0 >= x1 || y0 >= y1)
					continue;
				const bool isNew = x0 < c.traced.x || y0 < c.traced.y || x1 > c.traced.z || y1 > c.traced.w;
				// A new cell lies whole in one rectangle (its every texel once); an old one in none.
				for (int y = y0; y < y1; y++)
					for (int x = x0; x < x1; x++)
						EXPECT_EQ(covered[size_t(y * size.x + x)], isNew ? 1 : 0)
							<< "range (" << c.range.x << ", " << c.range.y << ", " << c.range.z << ", " << c.range.w << ") texel " << x << ", " << y;
			}
		// The pass clips each texel's cell to its rectangle in place of the range: the same test.
		for (const int4 &r : rects)
			for (int y = r.y; y < r.w; y++)
				for (int x = r.x; x < r.z; x++)
				{
					const int cx = x / c.scale.x * c.scale.x, cy = y / c.scale.y * c.scale.y;
					const int x0 = std::max(cx, r.x), y0 = std::max(cy, r.y);
					const int x1 = std::min({cx + c.scale.x, r.z, size.x}), y1 = std::min({cy + c.scale.y, r.w, size.y});
					EXPECT_TRUE(x0 < c.traced.x || y0 < c.traced.y || x1 > c.traced.z || y1 > c.traced.w) << "texel " << x << ", " << y;
				}
		// Nothing outside the range.
		for (int y = 0; y < size.y; y++)
			for (int x = 0; x < size.x; x++)
				if (x < c.range.x || y < c.range.y || x >= c.range.z || y >= c.range.w)
				{
					EXPECT_EQ(covered[size_t(y * size.x + x)], 0);
				}
	}
}
