/*
 * Checks the accounts that VideoMemoryTracker keeps of GPU memory: live bytes per name, live bytes
 * in all, and running totals of what was allocated and freed. The Record calls are fed made-up
 * addresses, since they only keep books, while Allocate hands out real memory that has to go back
 * through Deallocate. The tracker reports misuse on std::cerr, and some reports come from its
 * destructor. Tests that check those put the tracker in an inner block, so that it is destroyed
 * before the captured text is read.
 */
#include "Plugins/UE4/PluginRenderInterface/VideoMemoryTracker.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <sstream>

using vanto::VideoMemoryTracker;
using vanto::test::StreamCapture;

namespace
{
	// An address to be recorded and compared; nothing may dereference it.
	void *Fake(uintptr_t address) { return reinterpret_cast<void *>(address); }
	constexpr int MiB = 1048576;
}

TEST(VideoMemoryTracker, KeepsBooksPerNameAndTotals)
{
	StreamCapture err(std::cerr);
	{
		VideoMemoryTracker tracker;
		tracker.RecordVideoAllocation(Fake(0x1000), 4096, "Clouds");
		tracker.RecordVideoDeallocation(Fake(0x1000));
		EXPECT_EQ(tracker.GetCurrentVideoBytes(), 0);
		EXPECT_EQ(tracker.GetVideoBytesAllocatedTotal(), 4096);
		EXPECT_EQ(tracker.GetVideoBytesFreedTotal(), 4096);
		EXPECT_STREQ(tracker.GetNameAtIndex(0), "Clouds");
		// A name stays listed at 0 bytes after its last block is freed, so indices do not shift.
		EXPECT_EQ(tracker.GetBytesAllocated("Clouds"), 0);

		tracker.RecordVideoAllocation(Fake(0x2000), MiB, "Sky");
		tracker.RecordVideoAllocation(Fake(0x3000), 2 * MiB, "Sky");
		// A null name is booked under "Unnamed", but asking for a null name gives 0 rather than
		// those 10 bytes.
		tracker.RecordVideoAllocation(Fake(0x4000), 10, nullptr);
		tracker.RecordVideoDeallocation(Fake(0x3000));
		EXPECT_EQ(tracker.GetBytesAllocated("Sky"), MiB);
		EXPECT_EQ(tracker.GetBytesAllocated("Unnamed"), 10);
		EXPECT_EQ(tracker.GetBytesAllocated(nullptr), 0);
		// Live video bytes do not enter this total.
		EXPECT_EQ(tracker.GetTotalBytesAllocated(), 0);
		EXPECT_EQ(tracker.GetCurrentVideoBytes(), MiB + 10);
		// Names in ascending byte order, null past the end.
		EXPECT_STREQ(tracker.GetNameAtIndex(-3), "Clouds");
		EXPECT_STREQ(tracker.GetNameAtIndex(1), "Sky");
		EXPECT_STREQ(tracker.GetNameAtIndex(2), "Unnamed");
		EXPECT_EQ(tracker.GetNameAtIndex(3), nullptr);
		tracker.RecordVideoDeallocation(Fake(0x2000));
		tracker.RecordVideoDeallocation(Fake(0x4000));
	}
	EXPECT_EQ(err.str(), "");
}

TEST(VideoMemoryTracker, ReportsMisuseInItsOwnWords)
{
	StreamCapture err(std::cerr);
	VideoMemoryTracker tracker;
	tracker.RecordVideoAllocation(nullptr, 5, "x");
	EXPECT_EQ(err.str(), "Failed to allocate GPU memory\n");
	EXPECT_EQ(tracker.GetVideoBytesAllocatedTotal(), 0);

	err.clear();
	tracker.RecordVideoDeallocation(Fake(0x77));
	std::ostringstream pointer;
	pointer << Fake(0x77);
	EXPECT_EQ(err.str(), "Trying to deallocate memory that's not been allocated: " + pointer.str() + "\n");
	EXPECT_EQ(tracker.GetVideoBytesFreedTotal(), 0);

	err.clear();
	tracker.RecordVideoAllocation(Fake(0x88), 100, "A");
	tracker.RecordVideoAllocation(Fake(0x88), 100, "A");
	std::ostringstream again;
	again << Fake(0x88);
	EXPECT_EQ(err.str(), "Trying to allocate memory that's currently allocated: " + again.str() + "already allocated by A\n");
	// The repeated address is reported and still counted, so both figures are 100 + 100.
	EXPECT_EQ(tracker.GetVideoBytesAllocatedTotal(), 200);
	EXPECT_EQ(tracker.GetBytesAllocated("A"), 200);

	// A plain block released as a GPU resource leaves the books inconsistent.
	err.clear();
	void *block = tracker.Allocate(64, 0, "block");
	tracker.RecordVideoDeallocation(block);
	EXPECT_EQ(tracker.GetVideoBytesFreedTotal(), 64);
	// The freed total grew by the block's 64 bytes, but the live video bytes keep the 200 of "A".
	EXPECT_EQ(tracker.GetCurrentVideoBytes(), 200);
	EXPECT_EQ(err.str(), "Memory tracking issue\n");
	tracker.Deallocate(block);
}

TEST(VideoMemoryTracker, DestructionWarnsAboutLiveResources)
{
	StreamCapture err(std::cerr);
	{
		VideoMemoryTracker tracker;
		tracker.RecordVideoAllocation(Fake(0x10), 32, "Left");
	}
	EXPECT_EQ(err.str(), "Video memory is not all freed, or tracking problem.\n");
}

TEST(VideoMemoryTracker, AllocateHonoursAlignment)
{
	VideoMemoryTracker tracker;
	void *p = tracker.Allocate(100, 256, "aligned");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
	tracker.Deallocate(p);
	tracker.Deallocate(nullptr);
}

// A long session allocates and frees far more than 2 GB in all: the running
// totals saturate instead of overflowing, and the books still balance.
TEST(VideoMemoryTracker, TotalsOfALongSessionSaturateAndStillBalance)
{
	StreamCapture err(std::cerr);
	{
		VideoMemoryTracker tracker;
		for (uintptr_t i = 1; i <= 5; i++)
		{
			tracker.RecordVideoAllocation(Fake(i * 0x1000), 1024 * MiB, "Volumes");
			tracker.RecordVideoDeallocation(Fake(i * 0x1000));
		}
		// Two rounds of 2^30 bytes make 2^31, one more than INT32_MAX, so both totals reach the
		// limit in the second round and stay there for the other three.
		EXPECT_EQ(tracker.GetVideoBytesAllocatedTotal(), INT32_MAX);
		EXPECT_EQ(tracker.GetVideoBytesFreedTotal(), INT32_MAX);
		EXPECT_EQ(tracker.GetCurrentVideoBytes(), 0);
	}
	EXPECT_EQ(err.str().find("tracking"), std::string::npos) << err.str();
}
