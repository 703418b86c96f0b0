#pragma once
// The engine's enumerations in Direct3D 11's terms, shared by the platform,
// its states and the effect code. Values outside a table fall to the
// table's default.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/Topology.h"
#include "Platform/Dxgi/PixelFormats.h"

namespace vanto::dx11
{
	using dxgi::FromDxgiFormat;
	using dxgi::ToDxgiFormat;
	D3D11_PRIMITIVE_TOPOLOGY ToD3D11Topology(crossplatform::Topology topology);
	// Less for every comparison without a Direct3D form of its own.
	D3D11_COMPARISON_FUNC ToD3D11Comparison(crossplatform::DepthComparison comparison);
	D3D11_BLEND_OP ToD3D11BlendOperation(crossplatform::BlendOperation operation);
	D3D11_BLEND ToD3D11Blend(crossplatform::BlendOption option);
	D3D11_TEXTURE_ADDRESS_MODE ToD3D11AddressMode(crossplatform::AddressMode mode);
	D3D11_FILTER ToD3D11Filter(crossplatform::Filtering filtering);
	// The kind of a reflected shader variable, as the engine binds it.
	crossplatform::ShaderResourceType ToShaderResourceType(D3D_SHADER_VARIABLE_TYPE type);
	// Event queries for the engine's unknown types.
	D3D11_QUERY ToD3D11QueryType(crossplatform::QueryType type);
}
