#include "Platform/Direct3D11/Utilities.h"

#include "Base/Reports.h"
#include "Base/StringToWString.h"

#include <cstdio>
#include <string>

namespace vanto::dx11
{
	int Utilities::instanceCount = 0;

	Utilities::Utilities() { ++instanceCount; }

	namespace
	{
		const Utilities utilities;
	}

	const char *GetSystemErrorText(HRESULT code)
	{
		static std::string text;
		wchar_t *buffer = nullptr;
		const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
											DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
		if (buffer)
		{
			text = base::WStringToUtf8(std::wstring(buffer, length));
			LocalFree(buffer);
		}
		return text.c_str();
	}

	bool IsTypeless(DXGI_FORMAT format)
	{
		switch (int(format))
		{
		case DXGI_FORMAT_R32G32B32A32_TYPELESS:
		case DXGI_FORMAT_R32G32B32_TYPELESS:
		case DXGI_FORMAT_R16G16B16A16_TYPELESS:
		case DXGI_FORMAT_R32G32_TYPELESS:
		case DXGI_FORMAT_R32G8X24_TYPELESS:
		case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
		case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
		case DXGI_FORMAT_R10G10B10A2_TYPELESS:
		case DXGI_FORMAT_R8G8B8A8_TYPELESS:
		case DXGI_FORMAT_R16G16_TYPELESS:
		case DXGI_FORMAT_R32_TYPELESS:
		case DXGI_FORMAT_R24G8_TYPELESS:
		case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
		case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
		case DXGI_FORMAT_R8G8_TYPELESS:
		case DXGI_FORMAT_R16_TYPELESS:
		case DXGI_FORMAT_R8_TYPELESS:
		case DXGI_FORMAT_BC1_TYPELESS:
		case DXGI_FORMAT_BC2_TYPELESS:
		case DXGI_FORMAT_BC3_TYPELESS:
		case DXGI_FORMAT_BC4_TYPELESS:
		case DXGI_FORMAT_BC5_TYPELESS:
		case DXGI_FORMAT_B8G8R8A8_TYPELESS:
		case DXGI_FORMAT_B8G8R8X8_TYPELESS:
		case DXGI_FORMAT_BC6H_TYPELESS:
		case DXGI_FORMAT_BC7_TYPELESS:
		// The two planar depth-stencil view forms after DXGI_FORMAT_V408.
		case 119:
		case 120:
			return true;
		default:
			return false;
		}
	}

	DXGI_FORMAT TypelessToTyped(DXGI_FORMAT format)
	{
		if (!IsTypeless(format))
			return format;
		switch (format)
		{
		case DXGI_FORMAT_R32G8X24_TYPELESS:
			return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
		case DXGI_FORMAT_R32_TYPELESS:
			return DXGI_FORMAT_R32_FLOAT;
		case DXGI_FORMAT_R24G8_TYPELESS:
			return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
		case DXGI_FORMAT_B8G8R8A8_TYPELESS:
			return DXGI_FORMAT_B8G8R8A8_UNORM;
		default:
			// In each DXGI family the first typed format follows the typeless one.
			return DXGI_FORMAT(int(format) + 1);
		}
	}

	void SetDebugObjectName(ID3D11DeviceChild *object, const char *text)
	{
		if (!object)
			return;
		char address[32];
		std::snprintf(address, sizeof(address), "%lld", static_cast<long long>(reinterpret_cast<intptr_t>(object)));
		const std::string name = std::string(text ? text : "") + address;
		object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(name.size()), name.c_str());
		VANTO_WARN << "SetDebugObjectName " << name << " 0x" << std::hex << reinterpret_cast<uintptr_t>(object) << std::dec << std::endl;
	}
}
