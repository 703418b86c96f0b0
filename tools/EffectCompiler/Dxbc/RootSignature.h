#pragma once
// The one root signature of the Direct3D 12 back end ("GFX.cso"), serialized
// at build time. Root parameter 0 is a table of 14 constant-buffer views
// (b0-b13), 24 shader-resource views (t0-t23) and 24 unordered-access views
// (u0-u23), in that order; root parameter 1 a table of 16 samplers (s0-s15);
// root parameter 2 one 32-bit constant at b14 that the back end keeps at 0,
// the zero the translator adds to the rows of the constant-buffer values a
// branch depends on (BranchFeeds.h). It serves graphics and compute alike.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"

#include <string>

namespace vanto::dxbc
{
	constexpr uint32_t kRootConstantBuffers = 14, kRootShaderResources = 24, kRootUnorderedAccess = 24, kRootSamplers = 16;
	constexpr uint32_t kZeroRootConstantRegister = 14, kZeroRootParameter = 2;

	bool SerializeRootSignature(Bytes &out, std::string &error);
}
