#pragma once
// The allocator celvane-host lends the plug-in: the C heap for memory, and
// books on the GPU resources that the plug-in's render platform reports, so
// the host can tell after shut-down whether any GPU memory was left behind.
#include "Base/MemoryInterface.h"

#include <map>
#include <mutex>

namespace vanto::host
{
	class HostMemoryTracker final : public base::MemoryInterface
	{
	public:
		void *Allocate(size_t nbytes, size_t align, const char *label) override;
		void Deallocate(void *address) override;
		int GetCurrentVideoBytes() const override;
		int GetVideoBytesAllocatedTotal() const override;
		int GetVideoBytesFreedTotal() const override;
		void RecordVideoAllocation(void *resource, int nbytes, const char *label) override;
		void RecordVideoDeallocation(void *resource) override;
		// Resources recorded and not released.
		size_t GetLiveResourceCount() const;

	private:
		mutable std::mutex mutex;
		std::map<const void *, int> live;
		long long allocatedTotal = 0;
		long long freedTotal = 0;
	};
}
