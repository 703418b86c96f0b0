#include "tools/CelvaneHost/PluginLibrary.h"

#include <dlfcn.h>

namespace vanto::host
{
	namespace
	{
		// Looks a function up by name into a typed pointer.
		template <typename Function>
		bool Resolve(void *handle, const char *name, Function *&function, std::string &error)
		{
			function = reinterpret_cast<Function *>(dlsym(handle, name));
			if (!function)
				error = std::string("it does not export ") + name;
			return function != nullptr;
		}
	}

	PluginLibrary::~PluginLibrary()
	{
		Close();
	}

	bool PluginLibrary::Open(const std::string &path, std::string &error)
	{
		Close();
		handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
		{
			const char *why = dlerror();
			error = why ? why : "dlopen failed";
			return false;
		}
		PluginExports &e = exports;
		if (Resolve(handle, "StaticSetMemoryInterface", e.SetMemoryInterface, error) &&
			Resolve(handle, "StaticSetGraphicsDeviceAndContext", e.SetGraphicsDeviceAndContext, error) &&
			Resolve(handle, "StaticInitInterface", e.InitInterface, error) && Resolve(handle, "StaticShutDownInterface", e.ShutDownInterface, error) &&
			Resolve(handle, "StaticPushPath", e.PushPath, error) && Resolve(handle, "StaticRenderFrame2", e.RenderFrame2, error) &&
			Resolve(handle, "StaticGetOrAddView", e.GetOrAddView, error) && Resolve(handle, "StaticRemoveView", e.RemoveView, error) &&
			Resolve(handle, "StaticSetSequenceTxt", e.SetSequenceTxt, error) && Resolve(handle, "StaticSetRenderFloat", e.SetRenderFloat, error) &&
			Resolve(handle, "StaticSetRenderBool", e.SetRenderBool, error) &&
			Resolve(handle, "StaticGetRenderString", e.GetRenderString, error))
			return true;
		Close();
		return false;
	}

	void PluginLibrary::Close()
	{
		if (handle)
			dlclose(handle);
		handle = nullptr;
		exports = {};
	}
}
