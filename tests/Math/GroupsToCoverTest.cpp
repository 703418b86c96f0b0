/*
 * Checks that a count is divided into groups rounding up, over a table, near the top of the
 * integer ranges and once at compile time; a zero or negative count or edge must give 0.
 */
#include "Math/GroupsToCover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using vanto::math::GroupsToCover;

TEST(GroupsToCover, WholeGroupsOverTheCountAndNoneForNoCountOrNoEdge)
{
	struct Case
	{
		int count, edge, groups;
	};
	const Case cases[] = {
		{0, 8, 0}, {1, 8, 1}, {8, 8, 1}, {9, 8, 2}, {64, 16, 4}, {65, 16, 5}, {-5, 8, 0}, {-20, 8, 0}, {5, 0, 0}, {5, -4, 0},
		{std::numeric_limits<int>::max(), 16, std::numeric_limits<int>::max() / 16 + 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(GroupsToCover(c.count, c.edge), c.groups) << c.count << " over " << c.edge;

	// Where count + edge - 1 would wrap.
	constexpr unsigned top = std::numeric_limits<unsigned>::max();
	EXPECT_EQ(GroupsToCover(top, 8u), top / 8u + 1u);
	EXPECT_EQ(GroupsToCover(0u, 8u), 0u);
	// Here 2^40 leaves remainder 1 when divided by 3, hence the extra group.
	EXPECT_EQ(GroupsToCover(int64_t(1) << 40, 3), (int64_t(1) << 40) / 3 + 1);
	static_assert(GroupsToCover(17, 4) == 5);
}
