#include "tools/CelvaneHost/HostInputs.h"

#include "Base/BoundedFileRead.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vanto::host
{
	namespace
	{
		// A sequence file is at most this large; a device such as /dev/zero never ends.
		constexpr size_t kMaxSequenceBytes = size_t(64) << 20;
		// The first byte of a binary sequence file.
		constexpr unsigned char kBinarySequenceHeader = 0xD3;
	}

	bool PrepareOutputFolder(const std::string &folder, std::string &error)
	{
		std::error_code ec;
		std::filesystem::create_directories(folder, ec);
		if (ec)
		{
			error = ec.message();
			return false;
		}
		if (!std::filesystem::is_directory(folder, ec))
		{
			error = "is not a folder";
			return false;
		}
		// Permissions alone do not tell (a read-only file system, root): try.
		const std::string probe = (std::filesystem::path(folder) / ".celvane-host-probe").string();
		FILE *file = std::fopen(probe.c_str(), "wb");
		if (!file)
		{
			error = std::strerror(errno);
			return false;
		}
		const bool written = std::fputs("probe", file) >= 0;
		const int closed = std::fclose(file);
		std::remove(probe.c_str());
		if (!written || closed != 0)
		{
			error = "a file written there does not keep its bytes";
			return false;
		}
		return true;
	}

	bool ReadSequenceText(const std::string &path, std::string &text, std::string &error)
	{
		if (!base::ReadBoundedFile(path, kMaxSequenceBytes, text, error))
			return false;
		if (text.empty())
			error = "is empty";
		else if (static_cast<unsigned char>(text[0]) == kBinarySequenceHeader)
			error = "is a binary sequence, and the C interface takes sequence text";
		else if (text.find('\0') != std::string::npos)
			error = "is not sequence text";
		else
			return true;
		text.clear();
		return false;
	}
}
