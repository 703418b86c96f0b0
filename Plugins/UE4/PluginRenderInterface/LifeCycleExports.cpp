// The exports of the plug-in's life cycle: hooks a host installs first, the
// device hand-over, initialisation, shut-down and the search paths.
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Base/FileLoader.h"

using vanto::GetPluginLifeCycle;
using vanto::GuardExport;

// Like the other exports here that do any work, this runs its body inside GuardExport, under the
// name the host called.
VANTO_PLUGIN_EXPORT void StaticSetMemoryInterface(vanto::base::MemoryInterface *memoryInterface)
{
	GuardExport("StaticSetMemoryInterface", [&] { GetPluginLifeCycle().SetMemoryInterface(memoryInterface); });
}

// The loader goes straight to the base file layer and does not pass through the life-cycle object.
VANTO_PLUGIN_EXPORT void StaticSetFileLoader(vanto::base::FileLoader *fileLoader)
{
	GuardExport("StaticSetFileLoader", [&] { vanto::base::SetFileLoader(fileLoader); });
}

VANTO_PLUGIN_EXPORT void StaticSetGraphicsDeviceAndContext(void *device, void *context, int rendererType, int event)
{
	GuardExport("StaticSetGraphicsDeviceAndContext",
				[&] { GetPluginLifeCycle().SetGraphicsDeviceAndContext(device, context, rendererType, event); });
}

// Shares its method with StaticSetGraphicsDeviceAndContext, so that method must cope with a null
// context.
VANTO_PLUGIN_EXPORT void StaticSetGraphicsDevice(void *device, int rendererType, int event)
{
	GuardExport("StaticSetGraphicsDevice", [&] { GetPluginLifeCycle().SetGraphicsDeviceAndContext(device, nullptr, rendererType, event); });
}

// Changes nothing and always answers 0; a device reaches the life cycle through the two exports
// above.
VANTO_PLUGIN_EXPORT int StaticOnDeviceChanged()
{
	return vanto::RESULT_DONE;
}

VANTO_PLUGIN_EXPORT int StaticInitInterface()
{
	// The cast makes the fallback an int, the export's own return type, not the enum.
	return GuardExport("StaticInitInterface", int(vanto::RESULT_FAILED), [] { return GetPluginLifeCycle().InitInterface(); });
}

VANTO_PLUGIN_EXPORT int StaticShutDownInterface()
{
	// The fallback here is 0, where initialisation has 100, so falling back still reads as done.
	return GuardExport("StaticShutDownInterface", int(vanto::RESULT_DONE), [] { return GetPluginLifeCycle().ShutDownInterface(); });
}

VANTO_PLUGIN_EXPORT void StaticPushPath(const char *kind, const char *path)
{
	GuardExport("StaticPushPath", [&] { GetPluginLifeCycle().PushPath(kind, path); });
}

// Takes a kind but no path, so the host cannot choose which path goes.
VANTO_PLUGIN_EXPORT void StaticPopPath(const char *kind)
{
	GuardExport("StaticPopPath", [&] { GetPluginLifeCycle().PopPath(kind); });
}
