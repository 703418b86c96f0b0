#pragma once
// The C exports of the renderer's sequence and objects.
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

#include <string>

namespace vanto
{
	class PluginCelvaneRenderer;
	namespace clouds
	{
		class Environment;
	}
}

// Replaces the sequence with sequence text, under the renderer lock: 0 when
// done; 50 without a renderer, for an empty text or for a text that holds no
// sequence (the sequence is then unchanged).
VANTO_PLUGIN_EXPORT int StaticSetSequence(const std::string &text);
// The same for a C string; 100 for a null one. Host threads that call it at
// once take turns.
VANTO_PLUGIN_EXPORT int StaticSetSequenceTxt(const char *text);
// The renderer's environment and the renderer itself; null without a renderer.
VANTO_PLUGIN_EXPORT vanto::clouds::Environment *StaticGetEnvironment();
VANTO_PLUGIN_EXPORT vanto::PluginCelvaneRenderer *StaticGetRenderInterfaceInstance();
// Writes 4, 1 and 3014 to the pointers given; a null major or minor pointer
// is reported once each and ends the call.
VANTO_PLUGIN_EXPORT void GetVantoVersion(int *major, int *minor, int *build);
