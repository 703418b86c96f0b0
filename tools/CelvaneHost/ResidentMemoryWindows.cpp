// The host process's own memory as Windows books it: the working set for the
// resident bytes, the committed private bytes for the anonymous ones.
#include "tools/CelvaneHost/ResidentMemory.h"

#include <windows.h>
#include <psapi.h>

namespace vanto::host
{
	namespace
	{
		bool ReadCounters(PROCESS_MEMORY_COUNTERS_EX &counters)
		{
			counters = {};
			counters.cb = sizeof(counters);
			return GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof(counters)) != 0;
		}
	}

	size_t ReadResidentBytes()
	{
		PROCESS_MEMORY_COUNTERS_EX counters;
		return ReadCounters(counters) ? counters.WorkingSetSize : 0;
	}

	size_t ReadAnonymousBytes()
	{
		PROCESS_MEMORY_COUNTERS_EX counters;
		return ReadCounters(counters) ? counters.PrivateUsage : 0;
	}

	size_t ReadAnonymousCodeBytes()
	{
		// Committed private pages that may run: what a JIT maps for its code.
		constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
		size_t bytes = 0;
		MEMORY_BASIC_INFORMATION region;
		for (const char *address = nullptr; VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
			 address = static_cast<const char *>(region.BaseAddress) + region.RegionSize)
			if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && (region.Protect & kExecutable))
				bytes += region.RegionSize;
		return bytes;
	}
}
