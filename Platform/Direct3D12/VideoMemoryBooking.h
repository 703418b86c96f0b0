#pragma once
// Books the memory of a resource the back end creates with the host's memory
// interface, for exactly as long as the resource lives: a small object in the
// resource's private data records the allocation when attached and the
// deallocation when the resource, destroyed, lets its private data go. Every
// way a resource ends (deferred, at once, with the platform) is then counted.
#include "Platform/Direct3D12/D3D12Api.h"

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::dx12
{
	// Nothing is booked without a memory interface or a resource.
	void BookVideoMemory(ID3D12Device *device, ID3D12Resource *resource, base::MemoryInterface *memory, const char *label);
}
