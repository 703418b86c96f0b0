#pragma once
// The Direct3D 12 back end as a host meets it.
//
// The hand-over (renderer types 18 and 23): the device is the host's
// ID3D12Device itself; the context is the host's ID3D12GraphicsCommandList,
// open for recording whenever the plug-in is called to draw. The platform only
// records into that list: it never closes, executes or resets it and makes no
// queue for submission and no fence. The host executes the list and keeps
// every resource alive while the GPU uses it; objects the plug-in releases
// stay alive for 8 frames, which the host's frame pacing must cover.
#include "Platform/CrossPlatform/BackEnd.h"

namespace vanto::dx12
{
	const crossplatform::BackEnd &GetBackEnd();
}
