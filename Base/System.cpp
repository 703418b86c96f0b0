/*
 * Answers system queries with Linux calls and keeps no state between them. Failures come back as
 * an empty string or a null pointer. Counter values are nanoseconds, so QueryCounter and
 * CounterFrequency must change together.
 */
#include "Base/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vanto::posix
{
	uint64_t CurrentThreadId()
	{
		return uint64_t(syscall(SYS_gettid));
	}

	int64_t QueryCounter()
	{
		timespec ts{};
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
	}

	int64_t CounterFrequency()
	{
		return 1000000000LL;
	}

	std::string ErrnoText(int errnoValue, size_t maxLength)
	{
		char buffer[256];
		// GNU strerror_r may return a static text instead of filling the buffer.
		const char *text = strerror_r(errnoValue, buffer, sizeof(buffer));
		std::string result = text ? text : "";
		if (result.size() > maxLength)
			result.resize(maxLength);
		return result;
	}

	std::string ResultCodeText(long code)
	{
		// Small negative codes are read as negated errno values: -2 gives the text for 2, while
		// -4096 is printed as 0xFFFFF000.
		if (code < 0 && code > -4096)
			return ErrnoText(int(-code), 255);
		char buffer[64];
		snprintf(buffer, sizeof(buffer), "unknown result code 0x%08lX", (unsigned long)(code & 0xFFFFFFFFL));
		return buffer;
	}

	std::string ExecutablePath()
	{
		std::vector<char> buffer(256);
		for (;;)
		{
			ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
			if (n < 0)
				return {};
			// readlink cuts a long path without an error, so a full buffer means trying again with
			// more room.
			if (size_t(n) < buffer.size())
				return std::string(buffer.data(), size_t(n));
			buffer.resize(buffer.size() * 2);
		}
	}

	void *AlignedAlloc(size_t size, size_t alignment)
	{
		// This minimum also meets posix_memalign's demand for a multiple of the pointer size. A
		// request for 48 is then rounded up to 64.
		if (alignment < alignof(std::max_align_t))
			alignment = alignof(std::max_align_t);
		// posix_memalign wants a power of two.
		size_t a = 1;
		while (a < alignment)
			a <<= 1;
		void *block = nullptr;
		if (posix_memalign(&block, a, size ? size : 1) != 0)
			return nullptr;
		return block;
	}

	void AlignedFree(void *block)
	{
		free(block);
	}
}
