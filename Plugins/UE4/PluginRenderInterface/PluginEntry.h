#pragma once
// The C interface of the render plug-in.
#include "Platform/Windows/VisualStudioDebugOutput.h"

// Only these names leave the library: marked for export in the DLL, visible
// among hidden symbols in the ELF library (exports.map).
#ifdef _WIN32
#define VANTO_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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
