#pragma once
// The system calls of the base services, one interface over two layers chosen
// by the build: Base/Posix on Linux and Base/Win32 on Windows. Names and paths
// are UTF-8 here; the Windows layer passes them to the wide calls.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace vanto::os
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
	// The power of two, at least the fundamental alignment, that both
	// systems' aligned allocators accept for a requested alignment.
	inline size_t AllocatorAlignment(size_t alignment)
	{
		size_t a = alignof(std::max_align_t);
		while (a < alignment)
			a <<= 1;
		return a;
	}

	// The process environment. ReadEnvironment gives false for an unset
	// variable; WriteEnvironment removes the variable for an empty value and
	// gives 0 or the errno value of the failure.
	bool ReadEnvironment(const char *name, std::string &value);
	int WriteEnvironment(const std::string &name, const std::string &value);
	// Separates the entries of a search-path variable such as PATH.
	char PathListSeparator();
	// The working folder, empty when it cannot be read.
	std::string WorkingDirectory();

	// Files by UTF-8 name.
	enum class PathKind
	{
		Missing,
		File,
		Folder,
		Other
	};
	struct PathStatus
	{
		PathKind kind = PathKind::Missing;
		uint64_t size = 0;
		time_t modified = 0;
	};
	// The status of a path, or of an open file; false (kind Missing) when it
	// cannot be read.
	bool StatusOfPath(const std::string &path, PathStatus &status);
	bool StatusOfFile(FILE *file, PathStatus &status);
	// 0 when the path can be read, else the errno value of the refusal.
	int ReadAccess(const std::string &path);
	// fopen for a UTF-8 name; the file is not inherited by child processes.
	FILE *OpenFile(const std::string &path, const char *mode);
	// Makes one folder; 0 or the errno value (EEXIST when it is there).
	int MakeFolder(const std::string &path);
	// The path for the standard library's file streams and std::filesystem.
	std::filesystem::path FileSystemPath(const std::string &path);
	// Breaks a time into UTC calendar fields; false when it cannot.
	bool UtcTime(time_t time, tm &fields);

	// Lets the calling thread yield to the host's threads (background work).
	void LowerCurrentThreadPriority();
}
