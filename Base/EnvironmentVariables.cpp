/*
 * Reads and changes the process environment through the system layer, and finds the working and
 * executable folders. Prepending is a read, a join and a write with no lock around them, so
 * concurrent changes to one variable need outside ordering.
 */
#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"
#include "Base/StringFunctions.h"
#include "Base/System.h"

#include <atomic>
#include <cerrno>

namespace vanto::base
{
	namespace
	{
		// Atomic, so threads may read and set it without a lock.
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
		std::string value;
		os::ReadEnvironment(name, value);
		return value;
	}

	std::string EnvironmentVariables::SetVariable(const std::string &name, const std::string &value)
	{
		if (!ValidName(name))
			return value;
		if (int error = os::WriteEnvironment(name, value))
		{
			// The error comes back as a return value; errno carries it to ERRNO_CHECK.
			errno = error;
			ERRNO_CHECK;
		}
		// Returned even when the write failed, so it is no sign of success.
		return value;
	}

	std::string EnvironmentVariables::PrependToVariable(const std::string &name, const std::string &value)
	{
		std::string old = GetVantoEnvironmentVariable(name.c_str());
		std::string combined = value;
		// No trailing separator for an empty list: in search paths an empty
		// entry means the current folder.
		if (!old.empty())
			combined += os::PathListSeparator() + old;
		// With ":" as separator, putting /a before /b stores "/a:/b".
		SetVariable(name, combined);
		return name + "=" + combined;
	}

	std::string EnvironmentVariables::GetWorkingDirectory()
	{
		return os::WorkingDirectory();
	}

	std::string EnvironmentVariables::GetExecutableDirectory()
	{
		return GetDirectoryFromFilename(os::ExecutablePath());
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
