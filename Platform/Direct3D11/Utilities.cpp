/*
 * Turns result codes into UTF-8 text and labels device objects for debuggers.
 */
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
		// With ALLOCATE_BUFFER the system allocates the text and stores its address through this
		// argument, hence the cast; LocalFree must return it.
		const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
											DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
		if (buffer)
		{
			text = base::WStringToUtf8(std::wstring(buffer, length));
			LocalFree(buffer);
		}
		return text.c_str();
	}

	void SetDebugObjectName(ID3D11DeviceChild *object, const char *text)
	{
		if (!object)
			return;
		// A signed 64-bit decimal takes at most 20 characters plus the terminator, so 32 is
		// enough.
		char address[32];
		std::snprintf(address, sizeof(address), "%lld", static_cast<long long>(reinterpret_cast<intptr_t>(object)));
		const std::string name = std::string(text ? text : "") + address;
		// The size is in bytes, without the terminating null.
		object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(name.size()), name.c_str());
		VANTO_WARN << "SetDebugObjectName " << name << " 0x" << std::hex << reinterpret_cast<uintptr_t>(object) << std::dec << std::endl;
	}
}
