#pragma once
#include <string>

namespace vanto::base
{
	// The process environment and folders; all operations are static and all
	// text is UTF-8.
	class EnvironmentVariables
	{
	public:
		// Unset and empty both give an empty string; values have no length limit.
		static std::string GetVantoEnvironmentVariable(const char *name);
		// Sets the variable and returns the value; an empty value removes it.
		static std::string SetVariable(const std::string &name, const std::string &value);
		// Puts value in front of the variable's list (":"-separated) and
		// returns the whole assignment "name=value:old".
		static std::string PrependToVariable(const std::string &name, const std::string &value);
		static std::string GetWorkingDirectory();
		// Folder of the host program's executable, without a trailing separator.
		static std::string GetExecutableDirectory();
	};

	// A process-wide switch the editor sets when it shows external textures.
	void SetUseExternalTextures(bool use);
	bool GetUseExternalTextures();
}
