#pragma once
// The formats of the Direct3D hosts' targets (Direct3D 11 and 12 name them
// alike, in DXGI's terms) and how long such a host waits on its device.
#ifdef _WIN32
#include <dxgiformat.h>
#else
#include <vkd3d_dxgiformat.h>
#include <vkd3d_windows.h>
#endif

#include <chrono>

namespace vanto::host
{
	inline constexpr DXGI_FORMAT kHostColourFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
	// Typeless, so that the plug-in can read the depth as R32_FLOAT.
	inline constexpr DXGI_FORMAT kHostDepthResourceFormat = DXGI_FORMAT_R32_TYPELESS;
	inline constexpr DXGI_FORMAT kHostDepthViewFormat = DXGI_FORMAT_D32_FLOAT;
	// A fence or query that has not answered by then never will (a lost device).
	inline constexpr std::chrono::seconds kHostWaitLimit{120};
}
