#pragma once
// The C interface of the render plug-in.
#include "Platform/Windows/VisualStudioDebugOutput.h"

#define VANTO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace vanto
{
	// The plug-in's debug-output stream, built on first use (the library's
	// entry point makes sure that happens while the library loads).
	VisualStudioDebugOutput &GetDebugOutput();
	// Diagnostic mode lets the host's debug-output callback receive the stream.
	void SetDiagnosticMode(bool on);
}

VANTO_PLUGIN_EXPORT void StaticEnableLogging(const char *logFileName);
// The host's callback receives the debug output only while the render
// property "diagnosticmode" is on.
VANTO_PLUGIN_EXPORT void StaticSetDebugOutputCallback(vanto::DebugOutputCallback callback);
