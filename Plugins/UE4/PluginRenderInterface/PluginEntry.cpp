#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vanto
{
	namespace
	{
		// Host hooks: the callback reaches the stream only in diagnostic mode.
		struct DiagnosticState
		{
			bool diagnosticMode = false;
			DebugOutputCallback hostCallback = nullptr;
		};

		DiagnosticState &Diagnostics()
		{
			static DiagnosticState state;
			return state;
		}

		void ApplyDebugOutputCallback()
		{
			const DiagnosticState &state = Diagnostics();
			GetDebugOutput().setCallback(state.diagnosticMode ? state.hostCallback : nullptr);
		}

		// At process attach, after the library's static objects: the stream
		// takes the standard streams over and the debug-break switch is read.
		void OnLibraryLoad()
		{
			GetDebugOutput();
			base::EnableDebugBreaks(!base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_DEBUG_BREAK").empty());
		}

#ifndef _WIN32
		// The ELF library's stand-in for the DLL's process attach.
		__attribute__((constructor)) void OnElfLibraryLoad()
		{
			OnLibraryLoad();
		}
#endif
	}

	void SetDiagnosticMode(bool on)
	{
		Diagnostics().diagnosticMode = on;
		ApplyDebugOutputCallback();
	}

	VisualStudioDebugOutput &GetDebugOutput()
	{
		static VisualStudioDebugOutput stream(true, nullptr, 128, nullptr);
		return stream;
	}
}

VANTO_PLUGIN_EXPORT void StaticEnableLogging(const char *logFileName)
{
	vanto::GuardExport("StaticEnableLogging", [&] {
		if (logFileName)
			vanto::GetDebugOutput().setLogFile(logFileName);
	});
}

VANTO_PLUGIN_EXPORT void StaticSetDebugOutputCallback(vanto::DebugOutputCallback callback)
{
	vanto::GuardExport("StaticSetDebugOutputCallback", [&] {
		vanto::Diagnostics().hostCallback = callback;
		vanto::ApplyDebugOutputCallback();
	});
}

#ifdef _WIN32
// The DLL's entry point (the loader finds it in the header, so it is not
// exported). Only process attach does anything.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
	if (reason == DLL_PROCESS_ATTACH)
		vanto::OnLibraryLoad();
	return TRUE;
}
#endif
