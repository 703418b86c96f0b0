/*
 * Translates engine enumerators and numbers into their Direct3D 12 counterparts through
 * independent functions that keep no state. Blend operations, comparisons, cull modes and fill
 * modes report a value without a counterpart through VANTO_BREAK; the other conversions fall back
 * silently. The last function does arithmetic instead, numbering a texture's subresources.
 */
#include "Platform/Direct3D12/Conversions.h"

#include "Base/Reports.h"

#include <iterator>

namespace vanto::dx12
{
	using namespace crossplatform;

	// The option's number is the table index, so the enum and the table must change together.
	// Adding one would not do: index 10 is SRC_ALPHA_SAT, 11 in Direct3D, but index 11 is
	// BLEND_FACTOR, which is 14. Numbers outside the 17 entries, such as -1 or 17, give ZERO.
	D3D12_BLEND ToD3D12Blend(BlendOption option)
	{
		// In the engine's order, which is Direct3D's without its gaps.
		static constexpr D3D12_BLEND kBlends[] = {
			D3D12_BLEND_ZERO,			  D3D12_BLEND_ONE,			 D3D12_BLEND_SRC_COLOR,	   D3D12_BLEND_INV_SRC_COLOR,
			D3D12_BLEND_SRC_ALPHA,		  D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_DEST_ALPHA,   D3D12_BLEND_INV_DEST_ALPHA,
			D3D12_BLEND_DEST_COLOR,		  D3D12_BLEND_INV_DEST_COLOR, D3D12_BLEND_SRC_ALPHA_SAT, D3D12_BLEND_BLEND_FACTOR,
			D3D12_BLEND_INV_BLEND_FACTOR, D3D12_BLEND_SRC1_COLOR,	 D3D12_BLEND_INV_SRC1_COLOR, D3D12_BLEND_SRC1_ALPHA,
			D3D12_BLEND_INV_SRC1_ALPHA};
		const int i = int(option);
		return i >= 0 && i < int(std::size(kBlends)) ? kBlends[i] : D3D12_BLEND_ZERO;
	}

	D3D12_BLEND_OP ToD3D12BlendOp(BlendOperation operation)
	{
		switch (operation)
		{
		// Direct3D has no enumerator for the absence of an operation, so NONE shares the one for
		// ADD.
		case BlendOperation::NONE:
		case BlendOperation::ADD:
			return D3D12_BLEND_OP_ADD;
		// Source minus destination, as on the other back ends.
		case BlendOperation::SUBTRACT:
			return D3D12_BLEND_OP_SUBTRACT;
		case BlendOperation::MAX:
			return D3D12_BLEND_OP_MAX;
		case BlendOperation::MIN:
			return D3D12_BLEND_OP_MIN;
		}
		// Without a default label, a compiler that warns about unhandled enumerators can point out
		// a newly added one; only values outside the cases arrive here.
		VANTO_BREAK("Undefined blend operation");
		return D3D12_BLEND_OP_ADD;
	}

	D3D12_COMPARISON_FUNC ToD3D12Comparison(DepthComparison comparison)
	{
		switch (comparison)
		{
		case DepthComparison::ALWAYS:
			return D3D12_COMPARISON_FUNC_ALWAYS;
		case DepthComparison::NEVER:
			return D3D12_COMPARISON_FUNC_NEVER;
		case DepthComparison::LESS:
			return D3D12_COMPARISON_FUNC_LESS;
		case DepthComparison::EQUAL:
			return D3D12_COMPARISON_FUNC_EQUAL;
		case DepthComparison::LESS_EQUAL:
			return D3D12_COMPARISON_FUNC_LESS_EQUAL;
		case DepthComparison::GREATER:
			return D3D12_COMPARISON_FUNC_GREATER;
		case DepthComparison::NOT_EQUAL:
			return D3D12_COMPARISON_FUNC_NOT_EQUAL;
		case DepthComparison::GREATER_EQUAL:
			return D3D12_COMPARISON_FUNC_GREATER_EQUAL;
		}
		VANTO_BREAK("Undefined comparison func");
		// With this fallback every comparison fails.
		return D3D12_COMPARISON_FUNC_NEVER;
	}

	D3D12_CULL_MODE ToD3D12CullMode(CullFaceMode mode)
	{
		switch (mode)
		{
		case CullFaceMode::NONE:
			return D3D12_CULL_MODE_NONE;
		case CullFaceMode::FRONT:
			return D3D12_CULL_MODE_FRONT;
		case CullFaceMode::BACK:
			return D3D12_CULL_MODE_BACK;
		// The fallback culls nothing, so both faces are drawn where the caller asked for neither.
		case CullFaceMode::FRONTANDBACK:
			VANTO_BREAK("In Directx12 there is no FRONTANDBACK cull face mode");
			return D3D12_CULL_MODE_NONE;
		}
		VANTO_BREAK("Undefined cull face mode");
		return D3D12_CULL_MODE_NONE;
	}

	D3D12_FILL_MODE ToD3D12FillMode(PolygonMode mode)
	{
		switch (mode)
		{
		case PolygonMode::LINE:
			return D3D12_FILL_MODE_WIREFRAME;
		case PolygonMode::FILL:
			return D3D12_FILL_MODE_SOLID;
		case PolygonMode::POINT:
			VANTO_BREAK("Directx12 doesn'thave a POINT polygon mode");
			// Triangles are filled, not reduced to their corners.
			return D3D12_FILL_MODE_SOLID;
		}
		VANTO_BREAK("Undefined polygon mode");
		return D3D12_FILL_MODE_SOLID;
	}

	D3D12_FILTER ToD3D12Filter(Filtering filtering)
	{
		switch (filtering)
		{
		case LINEAR:
			return D3D12_FILTER_MIN_MAG_MIP_LINEAR;
		case ANISOTROPIC:
			return D3D12_FILTER_ANISOTROPIC;
		// A filter added to the engine without a case here samples unfiltered, with no report.
		default:
			return D3D12_FILTER_MIN_MAG_MIP_POINT;
		}
	}

	D3D12_TEXTURE_ADDRESS_MODE ToD3D12AddressMode(AddressMode mode)
	{
		switch (mode)
		{
		case CLAMP:
			return D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
		case MIRROR:
			return D3D12_TEXTURE_ADDRESS_MODE_MIRROR;
		default:
			return D3D12_TEXTURE_ADDRESS_MODE_WRAP;
		}
	}

	// This is the exact topology set on the command list. Pipeline states take the coarser
	// D3D12_PRIMITIVE_TOPOLOGY_TYPE, a different enum, so the result must not be stored there.
	D3D_PRIMITIVE_TOPOLOGY ToD3D12Topology(Topology topology)
	{
		switch (topology)
		{
		case Topology::POINTLIST:
			return D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
		case Topology::LINELIST:
			return D3D_PRIMITIVE_TOPOLOGY_LINELIST;
		case Topology::LINESTRIP:
			return D3D_PRIMITIVE_TOPOLOGY_LINESTRIP;
		case Topology::TRIANGLELIST:
			return D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
		case Topology::TRIANGLESTRIP:
			return D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
		case Topology::LINELIST_ADJ:
			return D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ;
		case Topology::LINESTRIP_ADJ:
			return D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ;
		case Topology::TRIANGLELIST_ADJ:
			return D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ;
		case Topology::TRIANGLESTRIP_ADJ:
			return D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ;
		default:
			return D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
		}
	}

	// Formats 1 to 7 all share the half-float target, so 7 gives R16G16B16A16_FLOAT and 8 gives
	// R32G32B32A32_FLOAT. Zero and numbers outside the range give UNKNOWN.
	DXGI_FORMAT RenderTargetFormatToDxgi(int pixelOutputFormat)
	{
		if (pixelOutputFormat >= 1 && pixelOutputFormat <= 7)
			return DXGI_FORMAT_R16G16B16A16_FLOAT;
		if (pixelOutputFormat == 8)
			return DXGI_FORMAT_R32G32B32A32_FLOAT;
		return DXGI_FORMAT_UNKNOWN;
	}

	D3D12_QUERY_TYPE ToD3D12QueryType(QueryType type)
	{
		return type == QUERY_TIMESTAMP ? D3D12_QUERY_TYPE_TIMESTAMP : D3D12_QUERY_TYPE_OCCLUSION;
	}

	// Must choose by the same test as ToD3D12QueryType, because a query's type has to suit the
	// heap it lives in.
	D3D12_QUERY_HEAP_TYPE ToD3D12QueryHeapType(QueryType type)
	{
		return type == QUERY_TIMESTAMP ? D3D12_QUERY_HEAP_TYPE_TIMESTAMP : D3D12_QUERY_HEAP_TYPE_OCCLUSION;
	}

	// Mips are numbered first within each layer: mip 2 of layer 3 in a texture with 5 mips is 2 +
	// 3 * 5 = 17. The result lies in the first plane of a format that has several.
	uint32_t GetSubresourceIndex(int mip, int layer, int mipCount, int layerCount)
	{
		(void)layerCount;
		// This value is meant for barriers; a copy location needs a real index.
		if (mip == -1 && layer == -1)
			return D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
		// A single -1 selects index 0 and not a range: mip 2 with layer -1 is mip 2 of layer 0
		// alone.
		if (mip == -1)
			mip = 0;
		if (layer == -1)
			layer = 0;
		return uint32_t(mip + layer * mipCount);
	}
}
