// The interface identifiers of the Direct3D 12 headers are defined here, once
// for the process: neither libvkd3d nor the cross compiler's dxguid library
// holds them (the definitions are "selectany" on Windows, so one that a
// library also defines is kept once).
#define INITGUID
#include "Platform/Direct3D12/D3D12Api.h"

#include "Base/Reports.h"

#include <iostream>

namespace vanto::dx12::detail
{
	bool CheckResult(HRESULT res, const char *file, int line)
	{
		if (res == S_OK)
			return true;
		std::cerr << file << "(" << line << "): warning B0001: VANTO_ASSERT failed on: res == S_OK (0x" << std::hex
				  << static_cast<unsigned long>(res) << std::dec << ")" << std::endl;
		::vanto::base::detail::BreakIfDebugging();
		return false;
	}
}
