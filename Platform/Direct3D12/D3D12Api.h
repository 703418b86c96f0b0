#pragma once
// The Direct3D 12 interfaces. On Windows they come from the platform's SDK
// headers; elsewhere from libvkd3d's, which declare the aggregate-returning
// methods in the explicit form (a pointer to the result) that matches the
// calling convention of its library.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifdef _WIN32
#include <d3d12.h>
#include <dxgi.h>
#else
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <vkd3d_windows.h>
#include <vkd3d_d3d12.h>
#endif

#include "Platform/Dxgi/SafeRelease.h"

#include <string>

namespace vanto::dx12
{
	// Gives a Direct3D object its debug name, widened character by character.
	inline void SetDebugName(ID3D12Object *object, const std::string &name)
	{
		if (!object)
			return;
		std::wstring wide(name.begin(), name.end());
		object->SetName(wide.c_str());
	}

	using dxgi::SafeRelease;
}

// A failed Direct3D result is reported as the failed check "res == S_OK";
// the expression answers whether the call succeeded.
#define VANTO_D3D12_SUCCEEDED(call) ::vanto::dx12::detail::CheckResult((call), __FILE__, __LINE__)

namespace vanto::dx12::detail
{
	bool CheckResult(HRESULT res, const char *file, int line);
}
