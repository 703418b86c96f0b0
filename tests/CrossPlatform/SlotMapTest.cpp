/*
 * Tests the table that tracks which binding slots are in use. Indexing with [] both stores and
 * marks a slot; readers then walk from lowest up to but not including highest and ask usesSlot.
 * The edges matter most: slot 32, which the 32-bit mask cannot hold, and slots outside the table.
 */
#include "Platform/CrossPlatform/SlotMap.h"
#include "Platform/CrossPlatform/TextureAssignment.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::StreamCapture;

TEST(SlotMapTest, NewAndResetMapsVisitNothing)
{
	SlotMap<int *> map;
	// An empty map has lowest above highest, so a walk from one to the other makes no step.
	EXPECT_EQ(map.lowest, 32);
	EXPECT_EQ(map.highest, 0);
	EXPECT_EQ(map.GetCount(), 0);
	int value = 7;
	map[5] = &value;
	map[9] = &value;
	EXPECT_EQ(map.lowest, 5);
	// highest is one past the last used slot: 9 gives 10.
	EXPECT_EQ(map.highest, 10);
	EXPECT_EQ(map.GetCount(), 2);
	EXPECT_EQ(map.mask, (1u << 5) | (1u << 9));

	map.reset();
	EXPECT_EQ(map.lowest, 32);
	EXPECT_EQ(map.highest, 0);
	EXPECT_EQ(map.GetCount(), 0);
	EXPECT_FALSE(map.usesSlot(5));
	// Stale entries stay; only the mask says what is bound.
	EXPECT_EQ(map.entries[5], &value);
}

TEST(SlotMapTest, RepeatedSlotCountsOnce)
{
	SlotMap<TextureAssignment> map;
	// Both lines index slot 3, so it is marked twice but counted once, and the later value stays.
	map[3].mip = 1;
	map[3].mip = 2;
	EXPECT_EQ(map.GetCount(), 1);
	EXPECT_EQ(map.entries[3].mip, 2);
}

// Slot 32 used to share mask bit 0 with slot 0, so one of the two bindings
// was lost to a back end walking lowest..highest with usesSlot.
TEST(SlotMapTest, SlotThirtyTwoKeepsItsOwnBinding)
{
	int a = 0, b = 1;
	SlotMap<int *> map;
	map[0] = &a;
	map[32] = &b;
	EXPECT_EQ(map.GetCount(), 2);
	EXPECT_EQ(map.highest, 33);
	EXPECT_TRUE(map.usesSlot(0));
	EXPECT_TRUE(map.usesSlot(32));
	// The mask covers slots 0 to 31, so slot 32 is tracked apart from it. Code that reads the mask
	// alone does not see that slot.
	EXPECT_EQ(map.mask, 1u);

	SlotMap<int *> only32;
	only32[32] = &b;
	EXPECT_FALSE(only32.usesSlot(0));
	EXPECT_EQ(only32.mask, 0u);
	// Same value as in an empty map; here highest is 33, so the walk visits exactly slot 32.
	EXPECT_EQ(only32.lowest, 32);
	std::vector<int> visited;
	for (int s = only32.lowest; s < only32.highest; s++)
		if (only32.usesSlot(s))
			visited.push_back(s);
	EXPECT_EQ(visited, std::vector<int>{32});
}

TEST(SlotMapTest, SlotsOutsideTheTableAreReportedAndNeverBound)
{
	StreamCapture err(std::cerr);
	SlotMap<int *> map;
	int value = 0;
	for (int slot : {-1, 33, 1002, 129})
	{
		// Even a rejected slot must yield something assignable, so the write goes through without
		// becoming a binding.
		map[slot] = &value;
		EXPECT_FALSE(map.usesSlot(slot)) << slot;
	}
	EXPECT_EQ(map.GetCount(), 0);
	EXPECT_EQ(map.mask, 0u);
	EXPECT_NE(err.str().find("Slot 33 is outside the binding table"), std::string::npos);
	// Reading with at gives null outside the table.
	EXPECT_EQ(map.at(-1), nullptr);
	EXPECT_EQ(map.at(40), nullptr);
}
