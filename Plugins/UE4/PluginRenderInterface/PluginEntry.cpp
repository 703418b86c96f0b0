#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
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

		void ApplyDebugOutputCallback()
		{
			const DiagnosticState &state = Diagnostics();
			GetDebugOutput().setCallback(state.diagnosticMode ? state.hostCallback : nullptr);
		}

		// The library entry point: the stand-in for process attach.
		__attribute__((constructor)) void OnLibraryLoad()
		{
			GetDebugOutput();
			base::EnableDebugBreaks(!base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_DEBUG_BREAK").empty());
		}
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
