#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"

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

		// The library entry point: the stand-in for process attach.
		__attribute__((constructor)) void OnLibraryLoad()
		{
			GetDebugOutput();
			base::EnableDebugBreaks(!base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_DEBUG_BREAK").empty());
		}
	}

	VisualStudioDebugOutput &GetDebugOutput()
	{
		static VisualStudioDebugOutput stream(true, nullptr, 128, nullptr);
		return stream;
	}
}

VANTO_PLUGIN_EXPORT void StaticEnableLogging(const char *logFileName)
{
	if (logFileName)
		vanto::GetDebugOutput().setLogFile(logFileName);
}

VANTO_PLUGIN_EXPORT void StaticSetDebugOutputCallback(vanto::DebugOutputCallback callback)
{
	auto &state = vanto::Diagnostics();
	state.hostCallback = callback;
	vanto::GetDebugOutput().setCallback(state.diagnosticMode ? callback : nullptr);
}
