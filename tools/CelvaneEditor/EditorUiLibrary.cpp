/*
 * Loads the editor library and fills the table of its functions, all or none.
 */
#include "tools/CelvaneEditor/EditorUiLibrary.h"

#include <dlfcn.h>

namespace vanto::host
{
	namespace
	{
		template <typename Function>
		bool Find(void *handle, const char *name, Function &function, std::string &error)
		{
			function = reinterpret_cast<Function>(dlsym(handle, name));
			if (!function)
				error = std::string("it does not export ") + name;
			return function != nullptr;
		}
	}

	bool EditorUiLibrary::Open(const std::string &path, std::string &error)
	{
		// RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL
		// keeps the library's symbols from resolving those of libraries loaded later.
		void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
		{
			const char *why = dlerror();
			error = why ? why : "dlopen failed";
			return false;
		}
		EditorUiExports &e = exports;
		// The && chain stops at the first missing name, so error keeps that one.
		const bool found = Find(handle, "OpenUI", e.OpenUI, error) && Find(handle, "CloseUI", e.CloseUI, error) &&
						   Find(handle, "UpdateUI", e.UpdateUI, error) && Find(handle, "SetView", e.SetView, error) &&
						   Find(handle, "StaticGetSequence", e.StaticGetSequence, error) &&
						   Find(handle, "StaticSetSequence", e.StaticSetSequence, error) &&
						   Find(handle, "SetOnPropertiesChangedCallback", e.SetOnPropertiesChangedCallback, error) &&
						   Find(handle, "SetOnTimeChangedCallback", e.SetOnTimeChangedCallback, error);
		if (!found)
		{
			// Pointers already found would dangle once the library is closed.
			exports = {};
			dlclose(handle);
		}
		return found;
	}
}
