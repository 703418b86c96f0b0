#pragma once
// The engine's render-state, sampling, topology, query and pixel-format
// values as Direct3D 12 values. Every conversion maps a value it does not know
// to a fixed Direct3D value; some warn then.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Topology.h"
#include "Platform/Dxgi/FormatProperties.h"
#include "Platform/Dxgi/PixelFormats.h"

#include <cstdint>

namespace vanto::dx12
{
	D3D12_BLEND ToD3D12Blend(crossplatform::BlendOption option);
	D3D12_BLEND_OP ToD3D12BlendOp(crossplatform::BlendOperation operation);
	D3D12_COMPARISON_FUNC ToD3D12Comparison(crossplatform::DepthComparison comparison);
	D3D12_CULL_MODE ToD3D12CullMode(crossplatform::CullFaceMode mode);
	D3D12_FILL_MODE ToD3D12FillMode(crossplatform::PolygonMode mode);
	D3D12_FILTER ToD3D12Filter(crossplatform::Filtering filtering);
	D3D12_TEXTURE_ADDRESS_MODE ToD3D12AddressMode(crossplatform::AddressMode mode);
	D3D_PRIMITIVE_TOPOLOGY ToD3D12Topology(crossplatform::Topology topology);
	using dxgi::FromDxgiFormat;
	using dxgi::ToDxgiFormat;
	// A render-target format state's pixel output format (0 none, 1 to 8).
	DXGI_FORMAT RenderTargetFormatToDxgi(int pixelOutputFormat);
	using dxgi::FormatElementSize;
	using dxgi::IsTypeless;
	using dxgi::TypelessToTyped;
	D3D12_QUERY_TYPE ToD3D12QueryType(crossplatform::QueryType type);
	D3D12_QUERY_HEAP_TYPE ToD3D12QueryHeapType(crossplatform::QueryType type);
	// The subresource of mip and layer; both -1 means all of them.
	uint32_t GetSubresourceIndex(int mip, int layer, int mipCount, int layerCount);
}
