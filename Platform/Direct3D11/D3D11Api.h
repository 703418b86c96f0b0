#pragma once
// The Direct3D 11 interfaces, from the Windows headers (this back end is
// built only for Windows). The 11.1 header brings the annotation interface.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <d3d11_1.h>
#include <d3d11shader.h>

#include "Platform/Dxgi/SafeRelease.h"

namespace vanto::dx11
{
	using dxgi::SafeRelease;
}
