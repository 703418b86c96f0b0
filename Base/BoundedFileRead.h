#pragma once
// Reads a whole file that comes from outside, with a bound on its size: a
// device such as /dev/zero never ends, and a folder opens but cannot be read.
// Header-only so that the build tools, which link no engine library, share it.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>
#endif

namespace vanto::base
{
	namespace detail
	{
		// Opens the file for reading, or says why not ("is a folder" included).
		inline FILE *OpenBoundedFile(const std::string &path, std::string &error, size_t &sizeHint)
		{
			sizeHint = 0;
#ifdef _WIN32
			// The name is UTF-8; Windows opens it by its wide form.
			std::filesystem::path native(std::u8string(path.begin(), path.end()));
			std::error_code code;
			if (std::filesystem::is_directory(native, code))
			{
				error = "is a folder";
				return nullptr;
			}
			FILE *file = _wfopen(native.c_str(), L"rbN");
			if (!file)
				error = std::strerror(errno);
			else if (auto size = std::filesystem::file_size(native, code); !code)
				sizeHint = size_t(size);
			return file;
#else
			FILE *file = fopen(path.c_str(), "rbe");
			if (!file)
			{
				error = std::strerror(errno);
				return nullptr;
			}
			struct stat status{};
			if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
			{
				error = "is a folder";
				fclose(file);
				return nullptr;
			}
			if (S_ISREG(status.st_mode) && status.st_size > 0)
				sizeHint = size_t(status.st_size);
			return file;
#endif
		}
	}

	// True with the file's bytes in contents. Otherwise false, contents empty,
	// and error says why: the system's text for an open or read error, "is a
	// folder", or "is larger than N bytes" for more than maxBytes.
	inline bool ReadBoundedFile(const std::string &path, size_t maxBytes, std::string &contents, std::string &error)
	{
		contents.clear();
		error.clear();
		size_t sizeHint = 0;
		FILE *file = detail::OpenBoundedFile(path, error, sizeHint);
		if (!file)
			return false;
		if (sizeHint <= maxBytes)
			contents.reserve(sizeHint);
		char buffer[65536];
		while (error.empty())
		{
			size_t n = fread(buffer, 1, sizeof(buffer), file);
			if (n == 0)
			{
				if (ferror(file))
					error = std::strerror(errno);
				break;
			}
			if (contents.size() + n > maxBytes)
				error = "is larger than " + std::to_string(maxBytes) + " bytes";
			else
				contents.append(buffer, n);
		}
		fclose(file);
		if (!error.empty())
			contents.clear();
		return error.empty();
	}
}
