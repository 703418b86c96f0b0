#include "Base/EnvironmentVariables.h"

#include <cstdlib>

namespace vanto::base
{
	std::string EnvironmentVariables::GetVantoEnvironmentVariable(const char *name)
	{
		if (!name)
			return {};
		const char *value = getenv(name);
		return value ? std::string(value) : std::string();
	}
}
