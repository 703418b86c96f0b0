#pragma once
// Loads a library as a host does and finds its exports: dlopen on Linux,
// LoadLibraryW on Windows. The library stays loaded, as a host keeps it.
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vanto::test
{
	inline void *OpenLibrary(const char *path)
	{
#ifdef _WIN32
		std::wstring wide;
		for (const char *c = path; *c; c++)
			wide += wchar_t(static_cast<unsigned char>(*c));
		return reinterpret_cast<void *>(LoadLibraryW(wide.c_str()));
#else
		return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
	}

	inline void *FindExport(void *library, const char *name)
	{
#ifdef _WIN32
		return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
		return dlsym(library, name);
#endif
	}

	// Why the last OpenLibrary failed.
	inline std::string LibraryError()
	{
#ifdef _WIN32
		return "error " + std::to_string(GetLastError());
#else
		const char *text = dlerror();
		return text ? text : "";
#endif
	}
}
