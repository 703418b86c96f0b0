#pragma once
// The one root signature of the back end, for graphics and compute alike:
// parameter 0 a table of 14 constant-buffer, 24 shader-resource and 24
// unordered-access views in that order; parameter 1 a table of 16 samplers;
// parameter 2 one 32-bit constant at b14, kept at 0 by every draw and
// dispatch: the effect compiler's Direct3D writer adds it to the rows of the
// constant-buffer values that branches depend on, so that lavapipe does not
// collect them (it overflows a table when they come from b2 and above).
// The resource binding writes exactly that many descriptors per draw.
#include "Platform/Direct3D12/D3D12Api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx12
{
	constexpr int kRootConstantBuffers = 14;
	constexpr int kRootShaderResources = 24;
	constexpr int kRootUnorderedAccess = 24;
	constexpr int kRootSamplers = 16;
	constexpr int kZeroRootConstantRegister = 14, kZeroRootParameter = 2;
	constexpr int kRootResourceDescriptors = kRootConstantBuffers + kRootShaderResources + kRootUnorderedAccess;
	// The file name of the serialised root signature in the compiled-shader folder.
	constexpr const char *kRootSignatureFile = "GFX.cso";

	// The serialised root signature; empty, with the serialiser's message in
	// error, when it fails.
	std::vector<uint8_t> SerializeRootSignature(std::string &error);
}
