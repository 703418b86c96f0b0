#pragma once
#include <string>

namespace vanto::base
{
	// The process environment and folders; all operations are static.
	class EnvironmentVariables
	{
	public:
		// UTF-8 name and value; unset and empty both give an empty string.
		static std::string GetVantoEnvironmentVariable(const char *name);
	};
}
