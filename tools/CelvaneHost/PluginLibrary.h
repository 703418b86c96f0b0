#pragma once
// The render plug-in as a host sees it: a shared library opened with dlopen
// (LoadLibraryW on Windows) and the C functions it exports, found by name.
// Nothing of the engine is linked; the records that cross the interface are
// the only shared types.
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

#include <string>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::host
{
	struct PluginExports
	{
		void (*SetMemoryInterface)(base::MemoryInterface *) = nullptr;
		void (*SetGraphicsDeviceAndContext)(void *device, void *context, int rendererType, int event) = nullptr;
		int (*InitInterface)() = nullptr;
		int (*ShutDownInterface)() = nullptr;
		void (*PushPath)(const char *kind, const char *path) = nullptr;
		int (*RenderFrame2)(RenderFrameStruct *frame) = nullptr;
		int (*GetOrAddView)(const void *key) = nullptr;
		void (*RemoveView)(int viewId) = nullptr;
		// Optional: null when the plug-in does not export them.
		int (*SetSequenceTxt)(const char *text) = nullptr;
		void (*SetRenderFloat)(const char *name, float value) = nullptr;
		void (*SetRenderBool)(const char *name, bool value) = nullptr;
		void (*SetRenderInt)(const char *name, int value) = nullptr;
		int (*GetRenderString)(const char *name, char *buffer, int bufferSize) = nullptr;
		bool (*TriggerAction)(const char *name) = nullptr;
		// Copies the plug-in's reports into a file as well.
		void (*EnableLogging)(const char *logFileName) = nullptr;
	};

	class PluginLibrary
	{
	public:
		PluginLibrary() = default;
		~PluginLibrary();
		PluginLibrary(const PluginLibrary &) = delete;
		PluginLibrary &operator=(const PluginLibrary &) = delete;

		// Opens the library and finds its exports; false with the reason
		// (dlopen's message, or the first required export that is missing).
		bool Open(const std::string &path, std::string &error);
		// Unloads the library; the exports are void afterwards.
		void Close();
		const PluginExports &Exports() const { return exports; }

	private:
		void *handle = nullptr;
		PluginExports exports;
	};
}
