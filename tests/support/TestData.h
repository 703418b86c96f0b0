#pragma once
// The data folder: VANTO_TEST_DATA when set, else the repository's.
#include <cstdlib>
#include <string>

namespace vanto::test
{
	inline std::string DataDir()
	{
		const char *env = std::getenv("VANTO_TEST_DATA");
		return env && *env ? env : VANTO_DATA_DIR;
	}
}
