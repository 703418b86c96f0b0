#include "tools/CelvaneHost/ErrorLineWatch.h"

#include <cstdio>
#include <unistd.h>

namespace vanto::host
{
	ErrorLineWatch::ErrorLineWatch(std::string p) : prefix(std::move(p))
	{
		int ends[2];
		if (pipe(ends) != 0)
			return;
		std::fflush(stderr);
		originalError = dup(STDERR_FILENO);
		if (originalError < 0 || dup2(ends[1], STDERR_FILENO) < 0)
		{
			if (originalError >= 0)
				close(originalError);
			originalError = -1;
			close(ends[0]);
			close(ends[1]);
			return;
		}
		close(ends[1]);
		readEnd = ends[0];
		reader = std::thread([this] { Forward(); });
	}

	ErrorLineWatch::~ErrorLineWatch()
	{
		if (originalError < 0)
			return;
		std::fflush(stderr);
		// The pipe's last writer goes: the reader sees its end.
		dup2(originalError, STDERR_FILENO);
		reader.join();
		close(readEnd);
		close(originalError);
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
		for (;;)
		{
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
