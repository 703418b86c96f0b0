#pragma once
// The whole of a file as it is stored, byte for byte (no newline
// translation on any system); empty when it cannot be read.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vanto::test
{
	inline std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		return s.str();
	}
}
