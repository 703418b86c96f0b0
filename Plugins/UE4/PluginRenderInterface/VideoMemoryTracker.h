#pragma once
#include "Base/MemoryInterface.h"

#include <cstdint>
#include <map>
#include <string>

namespace vanto
{
	// The plug-in's default memory interface: C-heap allocations, plus the
	// books on GPU resources that the back ends report.
	class VideoMemoryTracker : public base::MemoryInterface
	{
	public:
		void *Allocate(size_t nbytes, size_t align, const char *label) override;
		void Deallocate(void *address) override;
		const char *GetNameAtIndex(int index) const override;
		int GetBytesAllocated(const char *label) const override;
		int GetTotalBytesAllocated() const override;
		int GetCurrentVideoBytes() const override;
		int GetVideoBytesAllocatedTotal() const override;
		int GetVideoBytesFreedTotal() const override;
		void RecordVideoAllocation(void *resource, int nbytes, const char *label) override;
		void RecordVideoDeallocation(void *resource) override;
		virtual ~VideoMemoryTracker();

	private:
		void CheckConsistency() const;

		// Running totals over the tracker's life pass 2 GB in a long session:
		// kept in 64 bits, answered as ints that saturate.
		int64_t allocatedTotal = 0;
		int64_t freedTotal = 0;
		int64_t CurrentBytes() const;
		std::map<const void *, int> sizes;
		std::map<std::string, int64_t> totalsByName;
		std::map<const void *, std::string> namesByPointer;
	};

	// The plug-in's instance, built on first use.
	VideoMemoryTracker *GetVideoMemoryTracker();
}
