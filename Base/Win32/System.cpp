/*
 * Provides the process, clock, environment and file calls of the os namespace on Windows. Text is
 * UTF-8 on the callers' side and is converted to UTF-16 for the wide system calls and back.
 * Failures come back as return values: false, an empty string, a null pointer or an error number
 * with 0 for success. Several functions also set errno to 0 once they have read it, so that no
 * stale value is left for later code to find.
 */
#include "Base/System.h"
#include "Base/StringToWString.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <direct.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <vector>

namespace vanto::os
{
	uint64_t CurrentThreadId()
	{
		return uint64_t(GetCurrentThreadId());
	}

	int64_t QueryCounter()
	{
		LARGE_INTEGER counter{};
		QueryPerformanceCounter(&counter);
		return int64_t(counter.QuadPart);
	}

	int64_t CounterFrequency()
	{
		LARGE_INTEGER frequency{};
		// A frequency of 0 tells the caller that there is no counter to use; Timer then stays
		// unstarted.
		return QueryPerformanceFrequency(&frequency) ? int64_t(frequency.QuadPart) : 0;
	}

	std::string ErrnoText(int errnoValue, size_t maxLength)
	{
		char buffer[256] = {};
		if (strerror_s(buffer, sizeof(buffer), errnoValue) != 0)
			buffer[0] = 0;
		std::string result = buffer;
		if (result.size() > maxLength)
			result.resize(maxLength);
		return result;
	}

	std::string ResultCodeText(long code)
	{
		// The system's message table knows Win32 errors and most HRESULTs.
		wchar_t *message = nullptr;
		// The system allocates the text, which is why the pointer's own address is passed and
		// LocalFree follows. Inserts are ignored because no arguments are given for placeholders
		// such as %1.
		DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
									  nullptr, DWORD(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
									  reinterpret_cast<wchar_t *>(&message), 0, nullptr);
		if (length > 0 && message)
		{
			std::string text = base::WStringToUtf8(std::wstring(message, length));
			LocalFree(message);
			// System messages end in a line break, which would split the report they are put into.
			while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
				text.pop_back();
			if (!text.empty())
				return text;
		}
		char buffer[64];
		// Reached when the system has no text for the code; -1 would print as 0xFFFFFFFF.
		snprintf(buffer, sizeof(buffer), "unknown result code 0x%08lX", (unsigned long)(code & 0xFFFFFFFFL));
		return buffer;
	}

	std::string ExecutablePath()
	{
		std::vector<wchar_t> buffer(MAX_PATH);
		for (;;)
		{
			DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
			if (n == 0)
				return {};
			// A result as long as the buffer means the path was cut off, so the loop tries again
			// with twice the room: 260 characters, then 520.
			if (n < buffer.size())
				return base::WStringToUtf8(std::wstring(buffer.data(), n));
			buffer.resize(buffer.size() * 2);
		}
	}

	void *AlignedAlloc(size_t size, size_t alignment)
	{
		// A request for 0 bytes asks for 1, so that it does not depend on how the runtime treats
		// an empty block. The block must go back through AlignedFree, not free.
		return _aligned_malloc(size ? size : 1, AllocatorAlignment(alignment));
	}

	void AlignedFree(void *block)
	{
		_aligned_free(block);
	}

	bool ReadEnvironment(const char *name, std::string &value)
	{
		value.clear();
		if (!name)
			return false;
		std::wstring wideName = base::Utf8ToWString(name);
		// A first call with room for one character learns the size.
		wchar_t probe[1] = {};
		// Cleared so that the test below cannot see an error left by an earlier call.
		SetLastError(ERROR_SUCCESS);
		DWORD needed = GetEnvironmentVariableW(wideName.c_str(), probe, 1);
		// An empty variable also gives 0, as a successful count leaves out the terminator. It
		// counts as set, with an empty value.
		if (needed == 0)
			return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
		if (needed == 1)
			return true;
		std::vector<wchar_t> buffer(needed);
		DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), needed);
		// The first count includes the terminator and the second does not: "abc" gives 4, then 3.
		// A count that reaches the buffer size means that the variable grew between the calls.
		if (n == 0 || n >= needed)
			return false;
		value = base::WStringToUtf8(std::wstring(buffer.data(), n));
		return true;
	}

	int WriteEnvironment(const std::string &name, const std::string &value)
	{
		// The runtime's call updates its own copy and the process environment
		// that GetEnvironmentVariableW and child processes see.
		int e = _wputenv_s(base::Utf8ToWString(name).c_str(), base::Utf8ToWString(value).c_str());
		errno = 0;
		return e;
	}

	char PathListSeparator()
	{
		return ';';
	}

	std::string WorkingDirectory()
	{
		// With no buffer given the runtime allocates one of the right size, which must be released
		// with free.
		wchar_t *folder = _wgetcwd(nullptr, 0);
		errno = 0;
		if (!folder)
			return {};
		std::string result = base::WStringToUtf8(folder);
		free(folder);
		return result;
	}

	namespace
	{
		std::wstring Wide(const std::string &path)
		{
			return base::Utf8ToWString(path);
		}

		bool FromStat(int result, const struct _stat64 &s, PathStatus &status)
		{
			// Reset first, so a failed query leaves a default status and not the one from an
			// earlier path.
			status = {};
			errno = 0;
			if (result != 0)
				return false;
			int type = s.st_mode & _S_IFMT;
			status.kind = type == _S_IFREG ? PathKind::File : type == _S_IFDIR ? PathKind::Folder : PathKind::Other;
			status.size = s.st_size > 0 ? uint64_t(s.st_size) : 0;
			status.modified = time_t(s.st_mtime);
			return true;
		}
	}

	bool StatusOfPath(const std::string &path, PathStatus &status)
	{
		struct _stat64 s{};
		return FromStat(_wstat64(Wide(path).c_str(), &s), s, status);
	}

	bool StatusOfFile(FILE *file, PathStatus &status)
	{
		struct _stat64 s{};
		// A null file takes the failure path without reaching _fileno.
		return FromStat(file ? _fstat64(_fileno(file), &s) : -1, s, status);
	}

	int ReadAccess(const std::string &path)
	{
		// Mode 4 asks for read permission. The error is copied before errno is cleared.
		int e = _waccess(Wide(path).c_str(), 4) == 0 ? 0 : errno;
		errno = 0;
		return e;
	}

	FILE *OpenFile(const std::string &path, const char *mode)
	{
		// "N": the handle is not inherited by the programs RunCommandLine starts.
		return _wfopen(Wide(path).c_str(), (base::Utf8ToWString(mode) + L"N").c_str());
	}

	int MakeFolder(const std::string &path)
	{
		// A folder that already exists gives EEXIST, which a caller may want to accept.
		return _wmkdir(Wide(path).c_str()) == 0 ? 0 : errno;
	}

	std::filesystem::path FileSystemPath(const std::string &path)
	{
		// Built from the wide form, because a narrow string would be read in the system's code
		// page and not as UTF-8.
		return std::filesystem::path(Wide(path));
	}

	bool UtcTime(time_t time, tm &fields)
	{
		return gmtime_s(&fields, &time) == 0;
	}

	void LowerCurrentThreadPriority()
	{
		SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
	}
}
