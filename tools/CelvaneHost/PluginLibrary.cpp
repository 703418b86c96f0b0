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

		template <typename Function>
		void ResolveOptional(void *handle, const char *name, Function *&function)
		{
			function = reinterpret_cast<Function *>(dlsym(handle, name));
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
			Resolve(handle, "StaticGetOrAddView", e.GetOrAddView, error) && Resolve(handle, "StaticRemoveView", e.RemoveView, error))
		{
			// Sequences and properties are optional: a plug-in without them
			// still draws its default sequence.
			ResolveOptional(handle, "StaticSetSequenceTxt", e.SetSequenceTxt);
			ResolveOptional(handle, "StaticSetRenderFloat", e.SetRenderFloat);
			ResolveOptional(handle, "StaticSetRenderBool", e.SetRenderBool);
			ResolveOptional(handle, "StaticSetRenderInt", e.SetRenderInt);
			ResolveOptional(handle, "StaticGetRenderString", e.GetRenderString);
			return true;
		}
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
