/*
 * Writes one line per caught exception to standard error, with a fixed text when what() gives
 * none.
 */
#include "editor/GuardedExport.h"

#include <cstring>

namespace vanto::editor
{
	void ReportException(const char *exportName, const std::exception *e)
	{
		std::cerr << "Exception in " << exportName;
		if (e)
		{
			const char *what = e->what();
			std::cerr << ": " << (what && *what ? what : "Unknown exception");
		}
		std::cerr << std::endl;
	}
}
