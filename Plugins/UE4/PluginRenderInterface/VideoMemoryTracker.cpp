/*
 * Hands out aligned heap blocks and keeps the books on GPU resources that are reported to it. Both
 * kinds enter one map of sizes by address, but only GPU resources count in the per-label totals
 * and the two running sums. A resource is booked with its size and label and later released by its
 * pointer alone. The books balance while the labels' totals add up to bytes allocated minus bytes
 * freed.
 */
#include "Plugins/UE4/PluginRenderInterface/VideoMemoryTracker.h"
#include "Base/System.h"
#include "Math/SaturatingCast.h"

#include <iostream>

namespace vanto
{
	void *VideoMemoryTracker::Allocate(size_t nbytes, size_t align, const char *)
	{
		// Alignments beyond malloc's are honoured by the aligned heap.
		void *block = os::AlignedAlloc(nbytes, align);
		// A failed allocation gets no size entry; the caller receives the null.
		if (block)
			sizes[block] = int(nbytes);
		return block;
	}

	void VideoMemoryTracker::Deallocate(void *address)
	{
		if (!address)
			return;
		sizes.erase(address);
		os::AlignedFree(address);
	}

	// Labels come in the map's sorted order, so a new label can shift the index of those after it.
	// An index past the last gives null. Labels are not erased, so one whose resources are all
	// freed is still listed, and the returned pointer stays good as long as the tracker lives.
	const char *VideoMemoryTracker::GetNameAtIndex(int index) const
	{
		auto it = totalsByName.begin();
		for (int i = 0; i < index && it != totalsByName.end(); i++)
			++it;
		return it == totalsByName.end() ? nullptr : it->first.c_str();
	}

	int VideoMemoryTracker::GetBytesAllocated(const char *label) const
	{
		if (!label)
			return 0;
		auto it = totalsByName.find(label);
		return it == totalsByName.end() ? 0 : math::SaturatingCast<int>(double(it->second));
	}

	int VideoMemoryTracker::GetTotalBytesAllocated() const
	{
		return 0;
	}

	int64_t VideoMemoryTracker::CurrentBytes() const
	{
		int64_t total = 0;
		for (const auto &entry : totalsByName)
			total += entry.second;
		return total;
	}

	int VideoMemoryTracker::GetCurrentVideoBytes() const
	{
		return math::SaturatingCast<int>(double(CurrentBytes()));
	}

	int VideoMemoryTracker::GetVideoBytesAllocatedTotal() const
	{
		return math::SaturatingCast<int>(double(allocatedTotal));
	}

	int VideoMemoryTracker::GetVideoBytesFreedTotal() const
	{
		return math::SaturatingCast<int>(double(freedTotal));
	}

	void VideoMemoryTracker::CheckConsistency() const
	{
		if (CurrentBytes() != allocatedTotal - freedTotal)
			std::cerr << "Memory tracking issue" << std::endl;
	}

	void VideoMemoryTracker::RecordVideoAllocation(void *resource, int nbytes, const char *label)
	{
		// A null resource is taken as a failed creation: reported, with nothing booked.
		if (!resource)
		{
			std::cerr << "Failed to allocate GPU memory" << std::endl;
			return;
		}
		CheckConsistency();
		allocatedTotal += nbytes;
		if (sizes.find(resource) != sizes.end())
		{
			auto named = namesByPointer.find(resource);
			std::cerr << "Trying to allocate memory that's currently allocated: " << resource
					  << "already allocated by " << (named != namesByPointer.end() ? named->second : std::string())
					  << std::endl;
		}
		sizes[resource] = nbytes;
		// Null and empty labels share one total, so every booked byte belongs to some label.
		std::string key = (label && *label) ? label : "Unnamed";
		totalsByName[key] += nbytes;
		namesByPointer[resource] = key;
		CheckConsistency();
	}

	void VideoMemoryTracker::RecordVideoDeallocation(void *resource)
	{
		if (!resource)
			return;
		auto found = sizes.find(resource);
		if (found == sizes.end())
		{
			std::cerr << "Trying to deallocate memory that's not been allocated: " << resource << std::endl;
			return;
		}
		// The size comes from the books, as the caller gives only the pointer. With 300 bytes
		// booked under A and 200 under B, releasing A's leaves 200 in the labels, which matches
		// 500 allocated minus 300 freed.
		int nbytes = found->second;
		freedTotal += nbytes;
		sizes.erase(found);
		auto named = namesByPointer.find(resource);
		if (named != namesByPointer.end() && !named->second.empty())
		{
			auto total = totalsByName.find(named->second);
			if (total != totalsByName.end())
			{
				total->second -= nbytes;
				if (nbytes > 1048576 && total->second <= 0)
					namesByPointer.erase(named);
			}
		}
		CheckConsistency();
	}

	VideoMemoryTracker::~VideoMemoryTracker()
	{
		if (CurrentBytes() != allocatedTotal - freedTotal)
			std::cerr << "Video memory is tracking issue" << std::endl;
		if (CurrentBytes() != 0)
			std::cerr << "Video memory is not all freed, or tracking problem." << std::endl;
	}

	VideoMemoryTracker *GetVideoMemoryTracker()
	{
		static VideoMemoryTracker tracker;
		return &tracker;
	}
}
