#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"
#include "Base/StringFunctions.h"
#include "Base/System.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vanto::base
{
	namespace
	{
		std::atomic<bool> useExternalTextures{false};

		// setenv rejects these; report rather than fail silently.
		bool ValidName(const std::string &name)
		{
			if (name.empty() || name.find('=') != std::string::npos)
			{
				VANTO_WARN << "Invalid environment variable name: \"" << name << "\"" << std::endl;
				return false;
			}
			return true;
		}
	}

	std::string EnvironmentVariables::GetVantoEnvironmentVariable(const char *name)
	{
		if (!name)
			return {};
		const char *value = getenv(name);
		return value ? std::string(value) : std::string();
	}

	std::string EnvironmentVariables::SetVariable(const std::string &name, const std::string &value)
	{
		if (!ValidName(name))
			return value;
		int result = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
		if (result != 0)
			ERRNO_CHECK;
		return value;
	}

	std::string EnvironmentVariables::PrependToVariable(const std::string &name, const std::string &value)
	{
		std::string old = GetVantoEnvironmentVariable(name.c_str());
		std::string combined = value;
		// No trailing separator for an empty list: in search paths an empty
		// entry means the current folder.
		if (!old.empty())
			combined += ":" + old;
		SetVariable(name, combined);
		return name + "=" + combined;
	}

	std::string EnvironmentVariables::GetWorkingDirectory()
	{
		std::vector<char> buffer(256);
		for (;;)
		{
			if (getcwd(buffer.data(), buffer.size()))
				return buffer.data();
			if (errno != ERANGE)
			{
				errno = 0;
				return {};
			}
			errno = 0;
			buffer.resize(buffer.size() * 2);
		}
	}

	std::string EnvironmentVariables::GetExecutableDirectory()
	{
		return GetDirectoryFromFilename(posix::ExecutablePath());
	}

	void SetUseExternalTextures(bool use)
	{
		useExternalTextures = use;
	}

	bool GetUseExternalTextures()
	{
		return useExternalTextures;
	}
}
