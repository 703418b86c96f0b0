/*
 * Serves memory from the C heap and keeps a map from each live GPU resource to its size, with
 * running totals of bytes allocated and freed. Bytes in use are the difference of the totals, so a
 * change to the map must move a total with it. One mutex guards the map and the totals; the heap
 * calls take no lock.
 */
#include "tools/CelvaneHost/HostMemoryTracker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace vanto::host
{
	namespace
	{
		// The totals are 64-bit but the interface answers int: past INT_MAX the answer stays there
		// instead of wrapping.
		int Clamp(long long bytes)
		{
			return int(std::min<long long>(bytes, INT_MAX));
		}
	}

	void *HostMemoryTracker::Allocate(size_t nbytes, size_t align, const char *)
	{
		// Where the least alignment is 16, 20 bytes become (20 + 15) / 16 * 16 = 32, and 0 bytes
		// become 16.
		align = std::max(align, alignof(std::max_align_t));
		// aligned_alloc wants a size that is a multiple of the alignment.
		const size_t rounded = (std::max<size_t>(nbytes, 1) + align - 1) / align * align;
#ifdef _WIN32
		// Windows has no aligned_alloc: its aligned blocks have a free of their own.
		return _aligned_malloc(rounded, align);
#else
		return std::aligned_alloc(align, rounded);
#endif
	}

	void HostMemoryTracker::Deallocate(void *address)
	{
#ifdef _WIN32
		_aligned_free(address);
#else
		std::free(address);
#endif
	}

	int HostMemoryTracker::GetCurrentVideoBytes() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return Clamp(allocatedTotal - freedTotal);
	}

	int HostMemoryTracker::GetVideoBytesAllocatedTotal() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return Clamp(allocatedTotal);
	}

	int HostMemoryTracker::GetVideoBytesFreedTotal() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return Clamp(freedTotal);
	}

	void HostMemoryTracker::RecordVideoAllocation(void *resource, int nbytes, const char *)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!resource || nbytes < 0)
			return;
		// A resource recorded again replaces its earlier size.
		auto [at, inserted] = live.try_emplace(resource, nbytes);
		// Recorded at 100 bytes and again at 40, a resource leaves 140 allocated, 100 freed and 40
		// in use.
		if (!inserted)
		{
			freedTotal += at->second;
			at->second = nbytes;
		}
		allocatedTotal += nbytes;
	}

	void HostMemoryTracker::RecordVideoDeallocation(void *resource)
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto at = live.find(resource);
		// An address not in the map, such as one already released, changes nothing.
		if (at == live.end())
			return;
		freedTotal += at->second;
		live.erase(at);
	}

	size_t HostMemoryTracker::GetLiveResourceCount() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return live.size();
	}
}
