#pragma once
// A memory interface that counts its allocations by label and the blocks
// still live, and can refuse.
#include "Base/MemoryInterface.h"

#include <cstdlib>
#include <map>
#include <string>

namespace vanto::test
{
	class CountingMemory : public base::MemoryInterface
	{
	public:
		void *Allocate(size_t bytes, size_t, const char *label) override
		{
			if (refuse)
				return nullptr;
			allocations[label ? label : ""]++;
			live++;
			return std::malloc(bytes);
		}
		void Deallocate(void *p) override
		{
			if (p)
				live--;
			std::free(p);
		}
		std::map<std::string, int> allocations;
		int live = 0;
		bool refuse = false;
	};
}
