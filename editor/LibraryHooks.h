#pragma once
// What the library sets up when it is loaded and takes down when unloaded:
// the debug-output stream that owns standard output and error, the debug-break
// switch read from VANTO_DEBUG_BREAK, and the access-violation guard.
#include "Platform/Windows/VisualStudioDebugOutput.h"

namespace vanto::editor
{
	VisualStudioDebugOutput &DebugOutput();
}
