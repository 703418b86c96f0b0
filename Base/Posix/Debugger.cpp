/*
 * Finds out from the kernel's status text whether a tracer is attached, raises the trap signal,
 * and writes text straight to a duplicate of standard error.
 */
#include "Base/Debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vanto::os::system
{
	namespace
	{
		// Standard error as it was when the process started: the debug-output
		// stream may own std::cerr, so write to the descriptor directly.
		int OriginalStandardError()
		{
			// Made on the first call and reused; if duplication fails, the current standard error
			// serves instead.
			static int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
			return fd >= 0 ? fd : STDERR_FILENO;
		}
	}

	bool DebuggerAttached()
	{
		int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		char buffer[4096];
		ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
		close(fd);
		if (n <= 0)
			return false;
		buffer[n] = 0;
		const char *line = strstr(buffer, "TracerPid:");
		if (!line)
			return false;
		line += strlen("TracerPid:");
		while (*line == ' ' || *line == '\t')
			line++;
		// The kernel writes 0 for no tracer, so "TracerPid: 1234" gives true by its first digit.
		return *line != '0' && *line >= '1' && *line <= '9';
	}

	void RaiseBreak()
	{
		std::raise(SIGTRAP);
	}

	void WriteToDebugger(const char *text)
	{
		size_t remaining = strlen(text);
		int fd = OriginalStandardError();
		while (remaining > 0)
		{
			ssize_t written = write(fd, text, remaining);
			if (written <= 0)
				return;
			// A write may take only part of the text; the loop goes on from there.
			text += written;
			remaining -= size_t(written);
		}
	}
}
