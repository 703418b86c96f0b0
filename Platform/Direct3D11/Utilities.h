#pragma once
// Helpers the whole Direct3D 11 back end shares: the system's text for a
// result code, the typed form of a typeless format for views, and the debug
// names graphics debuggers show. Failed results are checked with V_CHECK
// (Base/Reports.h), whose line carries the same system text.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/Dxgi/FormatProperties.h"

namespace vanto::dx11
{
	// Made once during static initialisation; the count is kept for debuggers.
	class Utilities
	{
	public:
		Utilities();
		~Utilities() = default;
		static int instanceCount;
	};

	// The system's message for a result code. The text lives in one static
	// string, replaced by the next call that finds a text (on any thread), so
	// use it before the next check. A code without a text leaves the previous
	// one (empty before the first).
	const char *GetSystemErrorText(HRESULT code);

	// The format to create views of a texture with, and whether a format has
	// any typeless component (depth-stencil view forms included by default).
	using dxgi::IsTypeless;
	using dxgi::TypelessToTyped;

	// Names a device object for graphics debuggers: the text followed by the
	// object's address in decimal, and a warning line that says so. Nothing
	// for a null object.
	void SetDebugObjectName(ID3D11DeviceChild *object, const char *text);
}
