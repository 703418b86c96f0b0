#pragma once
// The C exports of the plug-in's life cycle (see PluginLifeCycle.h for the
// Vulkan hand-over's contract).
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

namespace vanto::base
{
	class MemoryInterface;
	class FileLoader;
}

VANTO_PLUGIN_EXPORT void StaticSetMemoryInterface(vanto::base::MemoryInterface *memoryInterface);
VANTO_PLUGIN_EXPORT void StaticSetFileLoader(vanto::base::FileLoader *fileLoader);
// event 0 hands the device over, event 1 withdraws it (and shuts down).
VANTO_PLUGIN_EXPORT void StaticSetGraphicsDeviceAndContext(void *device, void *context, int rendererType, int event);
VANTO_PLUGIN_EXPORT void StaticSetGraphicsDevice(void *device, int rendererType, int event);
VANTO_PLUGIN_EXPORT int StaticOnDeviceChanged();
// 0 when the renderer exists afterwards, 100 when it could not be made.
VANTO_PLUGIN_EXPORT int StaticInitInterface();
VANTO_PLUGIN_EXPORT int StaticShutDownInterface();
// kind: "TexturePath", "ShaderPath" or "ShaderBinaryPath" (any case).
VANTO_PLUGIN_EXPORT void StaticPushPath(const char *kind, const char *path);
VANTO_PLUGIN_EXPORT void StaticPopPath(const char *kind);
