#include "tools/CelvaneHost/ErrorLineWatch.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vanto::host
{
	ErrorLineWatch::ErrorLineWatch(std::string p) : prefix(std::move(p))
	{
		int ends[2], stop[2];
		if (pipe(ends) != 0)
			return;
		if (pipe(stop) != 0)
		{
			close(ends[0]);
			close(ends[1]);
			return;
		}
		std::fflush(stderr);
		originalError = dup(STDERR_FILENO);
		if (originalError < 0 || dup2(ends[1], STDERR_FILENO) < 0)
		{
			if (originalError >= 0)
				close(originalError);
			originalError = -1;
			for (int fd : {ends[0], ends[1], stop[0], stop[1]})
				close(fd);
			return;
		}
		close(ends[1]);
		readEnd = ends[0];
		stopRead = stop[0];
		stopWrite = stop[1];
		reader = std::thread([this] { Forward(); });
	}

	ErrorLineWatch::~ErrorLineWatch()
	{
		if (originalError < 0)
			return;
		std::fflush(stderr);
		dup2(originalError, STDERR_FILENO);
		// The reader cannot wait for the pipe's end: a copy of the old
		// standard error that a library or a child process keeps holds the
		// pipe open, and the join then waited for ever. It forwards what is
		// in the pipe and stops.
		const char stop = 1;
		if (write(stopWrite, &stop, 1) != 1)
		{
			close(stopWrite); // the reader sees the stop pipe's end instead
			stopWrite = -1;
		}
		reader.join();
		for (int fd : {readEnd, stopRead, stopWrite, originalError})
			if (fd >= 0)
				close(fd);
	}

	std::vector<std::string> ErrorLineWatch::GetLines() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return lines;
	}

	void ErrorLineWatch::Forward()
	{
		std::string line;
		char buffer[4096];
		bool stopping = false;
		for (;;)
		{
			if (!stopping)
			{
				pollfd fds[2] = {{readEnd, POLLIN, 0}, {stopRead, POLLIN, 0}};
				if (poll(fds, 2, -1) < 0)
				{
					if (errno == EINTR)
						continue;
					break;
				}
				if (fds[1].revents)
				{
					// Only what is already written is left to forward.
					stopping = true;
					fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
				}
				else if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
					continue;
			}
			const ssize_t n = read(readEnd, buffer, sizeof(buffer));
			if (n <= 0)
				break;
			for (ssize_t written = 0; written < n;)
			{
				const ssize_t w = write(originalError, buffer + written, size_t(n - written));
				if (w <= 0)
					break;
				written += w;
			}
			for (ssize_t i = 0; i < n; ++i)
			{
				if (buffer[i] != '\n')
				{
					line += buffer[i];
					continue;
				}
				if (line.compare(0, prefix.size(), prefix) == 0)
				{
					std::lock_guard<std::mutex> lock(mutex);
					lines.push_back(line);
				}
				line.clear();
			}
		}
		if (!line.empty() && line.compare(0, prefix.size(), prefix) == 0)
		{
			std::lock_guard<std::mutex> lock(mutex);
			lines.push_back(line);
		}
	}
}
