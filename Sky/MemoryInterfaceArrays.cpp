/*
 * Allocates and frees raw array blocks; MemoryInterfaceFree needs the same interface, or the same
 * null, that the block was allocated with.
 */
#include "Sky/MemoryInterfaceArrays.h"

#include <cstdlib>

namespace vanto::sky
{
	void *MemoryInterfaceAllocate(size_t nbytes, base::MemoryInterface *memoryInterface)
	{
		if (memoryInterface)
			return memoryInterface->Allocate(nbytes, 0, "operator new[]");
		return malloc(nbytes);
	}

	void MemoryInterfaceFree(void *block, base::MemoryInterface *memoryInterface)
	{
		if (memoryInterface)
		{
			if (block)
				memoryInterface->Deallocate(block);
		}
		else
			free(block);
	}
}
