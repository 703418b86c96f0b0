#pragma once
// Reads a whole file that comes from outside, with a bound on its size: a
// device such as /dev/zero never ends, and a folder opens but cannot be read.
// Header-only so that the build tools, which link no engine library, share it.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vanto::base
{
	// True with the file's bytes in contents. Otherwise false, contents empty,
	// and error says why: the system's text for an open or read error, "is a
	// folder", or "is larger than N bytes" for more than maxBytes.
	inline bool ReadBoundedFile(const std::string &path, size_t maxBytes, std::string &contents, std::string &error)
	{
		contents.clear();
		error.clear();
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
		{
			error = std::strerror(errno);
			return false;
		}
		struct stat status{};
		if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
			error = "is a folder";
		else
		{
			if (S_ISREG(status.st_mode) && status.st_size > 0 && size_t(status.st_size) <= maxBytes)
				contents.reserve(size_t(status.st_size));
			char buffer[65536];
			while (error.empty())
			{
				ssize_t n = read(fd, buffer, sizeof(buffer));
				if (n < 0 && errno == EINTR)
					continue;
				if (n < 0)
					error = std::strerror(errno);
				else if (n == 0)
					break;
				else if (contents.size() + size_t(n) > maxBytes)
					error = "is larger than " + std::to_string(maxBytes) + " bytes";
				else
					contents.append(buffer, size_t(n));
			}
		}
		close(fd);
		if (!error.empty())
			contents.clear();
		return error.empty();
	}
}
