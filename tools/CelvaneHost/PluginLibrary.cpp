/*
 * Loads the plug-in's shared library and fills a table of typed function pointers from its
 * exported names. Two sets of OpenLibrary, FindSymbol and CloseLibrary hide the platform, so Open
 * and Close are written once. Open either ends with the required exports all found, or unloads the
 * library and leaves the table null. The pointers lead into the loaded module, so they hold only
 * until Close, the destructor or the next Open.
 */
#include "tools/CelvaneHost/PluginLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vanto::host
{
	namespace
	{
#ifdef _WIN32
		void *OpenLibrary(const std::string &path, std::string &error)
		{
			const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
			// With -1 as the input length, the count includes the terminating null: "a.dll" gives
			// 6. A failed count still makes a one-character string, and the test below then
			// returns before it is used.
			std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
			if (length <= 0 || !MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length))
			{
				error = "the path is not UTF-8";
				return nullptr;
			}
			HMODULE module = LoadLibraryW(wide.c_str());
			if (!module)
				error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
			return reinterpret_cast<void *>(module);
		}

		void *FindSymbol(void *handle, const char *name)
		{
			return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
		}

		void CloseLibrary(void *handle)
		{
			FreeLibrary(static_cast<HMODULE>(handle));
		}
#else
		void *OpenLibrary(const std::string &path, std::string &error)
		{
			// RTLD_NOW makes unresolved symbols fail here, with a message, and not at the first
			// call into the plug-in. RTLD_LOCAL keeps its symbols from resolving references in
			// libraries loaded later.
			void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
			if (!handle)
			{
				// dlerror clears its message when read and may answer null, so it is called once
				// and the result kept.
				const char *why = dlerror();
				error = why ? why : "dlopen failed";
			}
			return handle;
		}

		void *FindSymbol(void *handle, const char *name)
		{
			return dlsym(handle, name);
		}

		void CloseLibrary(void *handle)
		{
			dlclose(handle);
		}
#endif

		// Looks a function up by name into a typed pointer.
		template <typename Function>
		bool Resolve(void *handle, const char *name, Function *&function, std::string &error)
		{
			function = reinterpret_cast<Function *>(FindSymbol(handle, name));
			if (!function)
				error = std::string("it does not export ") + name;
			return function != nullptr;
		}

		// Takes no error string, because absence is normal here: the pointer stays null and
		// callers test it before the call.
		template <typename Function>
		void ResolveOptional(void *handle, const char *name, Function *&function)
		{
			function = reinterpret_cast<Function *>(FindSymbol(handle, name));
		}
	}

	PluginLibrary::~PluginLibrary()
	{
		Close();
	}

	bool PluginLibrary::Open(const std::string &path, std::string &error)
	{
		// Whatever was open goes first, so a failed Open does not bring the earlier library back.
		Close();
		handle = OpenLibrary(path, error);
		if (!handle)
			return false;
		PluginExports &e = exports;
		// The && chain stops at the first missing name, so error names that one and the later
		// pointers stay null.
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
			ResolveOptional(handle, "StaticTriggerAction", e.TriggerAction);
			ResolveOptional(handle, "StaticEnableLogging", e.EnableLogging);
			return true;
		}
		// Also resets the pointers already found, which would otherwise lead into an unloaded
		// module.
		Close();
		return false;
	}

	void PluginLibrary::Close()
	{
		if (handle)
			CloseLibrary(handle);
		handle = nullptr;
		exports = {};
	}
}
