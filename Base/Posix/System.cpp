/*
 * The Linux side of the system layer: thread ids, clock, error texts, aligned memory, environment,
 * paths and files. The functions share no state. Failures come back as a false, null or empty
 * result or as an errno value, and several functions clear errno afterwards so that a later
 * ERRNO_CHECK does not report a failure already dealt with.
 */
#include "Base/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vanto::os
{
	uint64_t CurrentThreadId()
	{
		return uint64_t(syscall(SYS_gettid));
	}

	int64_t QueryCounter()
	{
		timespec ts{};
		clock_gettime(CLOCK_MONOTONIC, &ts);
		// Nanoseconds in one integer, to match CounterFrequency: 2 s and 5 ns give 2000000005.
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
		// Small negative codes are taken as negated errno values: -2 gives the text of errno 2.
		// Anything else is printed as its low 32 bits, so -4096 becomes 0xFFFFF000.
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
			// readlink neither ends the text with a null nor reports truncation, so a completely
			// filled buffer may hold a cut path and is doubled for another try.
			if (size_t(n) < buffer.size())
				return std::string(buffer.data(), size_t(n));
			buffer.resize(buffer.size() * 2);
		}
	}

	void *AlignedAlloc(size_t size, size_t alignment)
	{
		void *block = nullptr;
		// A size of 0 is raised to 1, so that null can only mean failure.
		if (posix_memalign(&block, AllocatorAlignment(alignment), size ? size : 1) != 0)
			return nullptr;
		return block;
	}

	void AlignedFree(void *block)
	{
		free(block);
	}

	bool ReadEnvironment(const char *name, std::string &value)
	{
		const char *text = name ? getenv(name) : nullptr;
		value = text ? text : "";
		// A variable that is set but empty gives true with an empty value; only an unset one gives
		// false.
		return text != nullptr;
	}

	int WriteEnvironment(const std::string &name, const std::string &value)
	{
		// An empty value removes the variable, after which ReadEnvironment returns false for it.
		int result = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
		int e = result != 0 ? errno : 0;
		errno = 0;
		return e;
	}

	char PathListSeparator()
	{
		return ':';
	}

	std::string WorkingDirectory()
	{
		std::vector<char> buffer(256);
		for (;;)
		{
			if (getcwd(buffer.data(), buffer.size()))
				return buffer.data();
			// ERANGE is the one error that a larger buffer can cure.
			if (errno != ERANGE)
			{
				errno = 0;
				return {};
			}
			errno = 0;
			buffer.resize(buffer.size() * 2);
		}
	}

	namespace
	{
		bool FromStat(int result, const struct stat &s, PathStatus &status)
		{
			status = {};
			if (result != 0)
				return false;
			status.kind = S_ISREG(s.st_mode) ? PathKind::File : S_ISDIR(s.st_mode) ? PathKind::Folder : PathKind::Other;
			status.size = s.st_size > 0 ? uint64_t(s.st_size) : 0;
			status.modified = s.st_mtime;
			return true;
		}
	}

	bool StatusOfPath(const std::string &path, PathStatus &status)
	{
		struct stat s{};
		// s is passed by reference, so FromStat sees what stat filled in. Links are followed: the
		// kind is that of the target.
		return FromStat(stat(path.c_str(), &s), s, status);
	}

	bool StatusOfFile(FILE *file, PathStatus &status)
	{
		struct stat s{};
		return FromStat(file ? fstat(fileno(file), &s) : -1, s, status);
	}

	int ReadAccess(const std::string &path)
	{
		int e = access(path.c_str(), R_OK) == 0 ? 0 : errno;
		errno = 0;
		return e;
	}

	FILE *OpenFile(const std::string &path, const char *mode)
	{
		// The added "e" makes the descriptor close on exec, so child processes do not inherit the
		// file: "rb" becomes "rbe".
		std::string closeOnExec = std::string(mode) + "e";
		return fopen(path.c_str(), closeOnExec.c_str());
	}

	int MakeFolder(const std::string &path)
	{
		return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
	}

	std::filesystem::path FileSystemPath(const std::string &path)
	{
		return std::filesystem::path(path);
	}

	bool UtcTime(time_t time, tm &fields)
	{
		return gmtime_r(&time, &fields) != nullptr;
	}

	void LowerCurrentThreadPriority()
	{
		// Linux schedules threads one by one: raise this one's nice value.
		constexpr int kBackgroundNice = 10;
		// -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure of
		// getpriority.
		errno = 0;
		const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
		if (errno == 0)
			setpriority(PRIO_PROCESS, id_t(gettid()), std::min(19, nice + kBackgroundNice));
		errno = 0;
	}
}
