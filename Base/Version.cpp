/*
 * Hands out the fixed version 4.1.3014 through pointers, checking each just before its write, so a
 * null minor still leaves major written.
 */
#include "Base/Version.h"

#include "Base/Reports.h"

namespace vanto::base
{
	void WriteVersion(int *major, int *minor, int *build)
	{
		if (!major)
		{
			VANTO_WARN_ONCE << "Null sent to GetVantoVersion" << std::endl;
			return;
		}
		*major = 4;
		if (!minor)
		{
			VANTO_WARN_ONCE << "Null sent to GetVantoVersion" << std::endl;
			return;
		}
		*minor = 1;
		if (build)
			*build = 3014;
	}
}
