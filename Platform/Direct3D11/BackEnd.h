#pragma once
// The Direct3D 11 back end as a host meets it.
//
// The hand-over (renderer types 2 and 1002): the device is the host's
// ID3D11Device itself; the context is its immediate ID3D11DeviceContext (the
// device's own when the host gives none). With type 2 the host's pipeline
// state on that context is saved before each view and restored after it;
// type 1002 leaves it as the system's drawing set it.
#include "Platform/CrossPlatform/BackEnd.h"

namespace vanto::dx11
{
	// Type 2: the host's state is saved and restored around each view.
	const crossplatform::BackEnd &GetBackEnd();
	// Type 1002: no state saving.
	const crossplatform::BackEnd &GetBackEndWithoutStateSave();
}
