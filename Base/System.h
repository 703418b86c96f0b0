#pragma once
// Small POSIX stand-ins for the Win32 system calls of the base services.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vanto::posix
{
	// Kernel thread id of the calling thread.
	uint64_t CurrentThreadId();

	// Monotonic high-resolution counter and its ticks per second.
	int64_t QueryCounter();
	int64_t CounterFrequency();

	// The C library's text for an errno value, cut to maxLength characters.
	std::string ErrnoText(int errnoValue, size_t maxLength = 99);
	// Text for a graphics-API or system result code (negative codes are failures).
	std::string ResultCodeText(long code);

	// Full path of the running executable, empty when it cannot be read.
	std::string ExecutablePath();

	// Aligned heap: any alignment (0 means byte alignment) is rounded up to
	// what the allocator needs. Free with AlignedFree.
	void *AlignedAlloc(size_t size, size_t alignment);
	void AlignedFree(void *block);
}
