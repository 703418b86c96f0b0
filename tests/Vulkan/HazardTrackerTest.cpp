// Which earlier storage accesses a dispatch waits for: only writes and reads
// of the same image or overlapping bytes of the same buffer that conflict.
#include "Platform/Vulkan/HazardTracker.h"

#include <gtest/gtest.h>

#include <vector>

using vanto::vulkan::HazardTracker;

namespace
{
	// Only the addresses serve, as resource identities; the values are not read.
	int imageA, imageB; // stand-ins for two textures
	// Two different stage bits, so that a returned mask shows which noted use it came from.
	const VkPipelineStageFlags kCompute = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
	const VkPipelineStageFlags kFragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
}

// Ranges are half-open: bytes 0 to 255 and a use starting at 256 touch without conflict, while a
// size of 257 shares the single byte 256 and must wait.
TEST(HazardTracker, WaitsOnlyForConflictingAccessesOfTheSameBytes)
{
	struct Case
	{
		const char *what;
		HazardTracker::Use earlier;
		HazardTracker::Use later;
		bool waits;
	};
	// VK_WHOLE_SIZE is the largest 64-bit value, not a real length, so the last row's write from
	// offset 0 also covers bytes 4096 to 4111.
	const Case cases[] = {
		{"read after write", {&imageA, 0, VK_WHOLE_SIZE, true}, {&imageA, 0, VK_WHOLE_SIZE, false}, true},
		{"write after write", {&imageA, 0, VK_WHOLE_SIZE, true}, {&imageA, 0, VK_WHOLE_SIZE, true}, true},
		{"write after read", {&imageA, 0, VK_WHOLE_SIZE, false}, {&imageA, 0, VK_WHOLE_SIZE, true}, true},
		{"read after read", {&imageA, 0, VK_WHOLE_SIZE, false}, {&imageA, 0, VK_WHOLE_SIZE, false}, false},
		{"another resource", {&imageA, 0, VK_WHOLE_SIZE, true}, {&imageB, 0, VK_WHOLE_SIZE, true}, false},
		{"bytes after the written ones", {&imageA, 0, 256, true}, {&imageA, 256, 256, false}, false},
		{"bytes before the written ones", {&imageA, 512, 256, true}, {&imageA, 256, 256, true}, false},
		{"overlapping bytes", {&imageA, 0, 257, true}, {&imageA, 256, 256, false}, true},
		{"bytes inside a whole-buffer write", {&imageA, 0, VK_WHOLE_SIZE, true}, {&imageA, 4096, 16, false}, true},
	};
	for (const Case &c : cases)
	{
		// A fresh tracker for each row, or an earlier row's write to imageA would make later rows
		// wait.
		HazardTracker tracker;
		tracker.Note({c.earlier}, kFragment);
		// The answer is the stage noted with the earlier use, the one to wait for; no conflict
		// gives an empty mask.
		EXPECT_EQ(tracker.ConflictingStages({c.later}), c.waits ? kFragment : 0u) << c.what;
	}
}

TEST(HazardTracker, ReportsTheStagesOfEveryConflictAndForgetsThemWhenCleared)
{
	HazardTracker tracker;
	EXPECT_TRUE(tracker.Empty());
	tracker.Note({{&imageA, 0, VK_WHOLE_SIZE, true}}, kCompute);
	tracker.Note({{&imageB, 0, VK_WHOLE_SIZE, true}}, kFragment);
	tracker.Note({}, VK_PIPELINE_STAGE_TRANSFER_BIT); // no uses: no stage
	EXPECT_EQ(tracker.TrackedStages(), kCompute | kFragment);
	// Both are reads, so they conflict only because the noted uses were writes; the mask joins the
	// two stages, and asking for imageA alone leaves out the fragment stage.
	const std::vector<HazardTracker::Use> both = {{&imageA, 0, VK_WHOLE_SIZE, false}, {&imageB, 0, VK_WHOLE_SIZE, false}};
	EXPECT_EQ(tracker.ConflictingStages(both), kCompute | kFragment);
	EXPECT_EQ(tracker.ConflictingStages({{&imageA, 0, VK_WHOLE_SIZE, false}}), kCompute);
	tracker.Clear();
	EXPECT_TRUE(tracker.Empty());
	EXPECT_EQ(tracker.TrackedStages(), 0u);
	// The same uses that conflicted before Clear now find nothing to wait for.
	EXPECT_EQ(tracker.ConflictingStages(both), 0u);
}
