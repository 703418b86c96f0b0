// The parts of a view's update ranges outside the last ones, which the depth
// downscale's centred pass covers: which texels they hold, and how the
// dispatch numbers their groups.
#include "Clouds/UnmarkedTexels.h"

#include <gtest/gtest.h>

using vanto::clouds::UnmarkedTexels;
using vanto::crossplatform::int4;
using vanto::crossplatform::uint4;

namespace
{
	const int4 kEmpty(64, 64, 0, 0);

	bool Inside(const int4 &r, int x, int y)
	{
		return x >= r.x && x < r.z && y >= r.y && y < r.w;
	}
}

TEST(UnmarkedTexels, PartsHoldEveryTexelOutsideTheLastRangeAndNoOther)
{
	const int4 last(10, 10, 40, 40);
	const struct
	{
		const char *what;
		int4 update;
		int parts;
	} cases[] = {
		{"the same", last, 0},
		{"narrower", int4(12, 12, 40, 38), 0},
		{"two columns on the right", int4(10, 10, 42, 40), 1},
		{"a column each side", int4(9, 10, 41, 40), 2},
		{"right, above and below", int4(10, 9, 42, 41), 3},
		{"all round", int4(8, 8, 42, 42), 4},
		{"moved past it", int4(45, 10, 60, 40), 1},
		{"empty", kEmpty, 0},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		int4 update[6], lastRanges[6];
		for (int f = 0; f < 6; f++)
			update[f] = lastRanges[f] = kEmpty;
		update[3] = c.update;
		lastRanges[3] = last;
		const UnmarkedTexels u(update, lastRanges, 8);
		ASSERT_EQ(u.parts, c.parts);
		int outside = 0;
		for (int y = 0; y < 64; y++)
			for (int x = 0; x < 64; x++)
			{
				int holders = 0;
				for (int k = 0; k < u.parts; k++)
					holders += Inside(u.ranges[k], x, y);
				const bool wanted = Inside(c.update, x, y) && !Inside(last, x, y);
				outside += wanted;
				EXPECT_EQ(holders, wanted ? 1 : 0) << x << "," << y;
			}
		EXPECT_EQ(u.texels, outside);
	}
}

// Past eight parts, each face's bounds of its parts: more texels, never fewer.
// Entries number their groups on from the last, unused ones past every group.
TEST(UnmarkedTexels, ManyPartsBecomeEachFacesBoundsAndTheGroupsRunOn)
{
	int4 update[6], last[6];
	for (int f = 0; f < 6; f++)
	{
		last[f] = f < 3 ? int4(10, 10, 40, 40) : kEmpty;
		update[f] = f < 3 ? int4(8, 9, 41, 42) : kEmpty;
	}
	const UnmarkedTexels many(update, last, 8);
	ASSERT_EQ(many.parts, 3) << "twelve parts";
	for (int k = 0; k < 3; k++)
	{
		EXPECT_EQ(many.ranges[k], update[k]);
		EXPECT_EQ(many.entries[k], uint4(uint32_t(k), uint32_t(k * 5 * 5), 5, 0)) << "33 by 33 texels: 5 by 5 groups";
	}
	EXPECT_EQ(many.entries[3].y, ~0u);
	EXPECT_EQ(many.totalGroups, 75u);
	EXPECT_EQ(many.GroupsX(), 75u);
	EXPECT_EQ(many.GroupsY(), 1u);

	last[1] = last[2] = update[1] = update[2] = kEmpty;
	const UnmarkedTexels few(update, last, 8);
	ASSERT_EQ(few.parts, 4);
	EXPECT_EQ(few.texels, 33 * 33 - 30 * 30);
	unsigned groups = 0;
	for (int k = 0; k < 4; k++)
	{
		EXPECT_EQ(few.entries[k].x, 0u);
		EXPECT_EQ(few.entries[k].y, groups);
		const int4 r = few.ranges[k];
		groups += (unsigned(r.z - r.x) + 7) / 8 * ((unsigned(r.w - r.y) + 7) / 8);
	}
	EXPECT_EQ(few.totalGroups, groups);
}
