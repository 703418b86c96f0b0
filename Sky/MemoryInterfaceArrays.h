#pragma once
// Array blocks of plain values (table cells, keyframe data) routed through a
// host's MemoryInterface. Nothing is constructed or destroyed here.
#include "Base/MemoryInterface.h"

#include <cstddef>

namespace vanto::sky
{
	// Through the interface with the label "operator new[]", or malloc when the
	// interface is null. A failed allocation comes back as null, unreported:
	// callers decide how to recover.
	void *MemoryInterfaceAllocate(size_t nbytes, base::MemoryInterface *memoryInterface);
	// Frees through the interface (or free() when null); null blocks are accepted.
	void MemoryInterfaceFree(void *block, base::MemoryInterface *memoryInterface);
}
