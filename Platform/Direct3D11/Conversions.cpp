/*
 * Translates single enumeration values between the engine and Direct3D 11, one switch or test per
 * kind, with no state and no error reporting. A value without a case silently takes the default,
 * which for most tables is a usable setting, so a new engine value draws with that setting until a
 * case is added. All the functions go from engine to Direct3D except ToShaderResourceType, which
 * reads the types reported by shader reflection and builds the engine's combination of flags.
 */
#include "Platform/Direct3D11/Conversions.h"

namespace vanto::dx11
{
	D3D11_PRIMITIVE_TOPOLOGY ToD3D11Topology(crossplatform::Topology topology)
	{
		using crossplatform::Topology;
		switch (topology)
		{
		case Topology::POINTLIST:
			return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
		case Topology::LINELIST:
			return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
		case Topology::LINESTRIP:
			return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
		case Topology::TRIANGLELIST:
			return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
		case Topology::TRIANGLESTRIP:
			return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
		case Topology::LINELIST_ADJ:
			return D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ;
		case Topology::LINESTRIP_ADJ:
			return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ;
		case Topology::TRIANGLELIST_ADJ:
			return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ;
		case Topology::TRIANGLESTRIP_ADJ:
			return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ;
		// Undefined is no drawable topology, so here a value without a case does not turn into
		// some other primitive.
		default:
			return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		}
	}

	// The comparison carries over as it stands: nothing is swapped for reversed depth, so the
	// caller has to choose GREATER or GREATER_EQUAL itself.
	D3D11_COMPARISON_FUNC ToD3D11Comparison(crossplatform::DepthComparison comparison)
	{
		using crossplatform::DepthComparison;
		switch (comparison)
		{
		case DepthComparison::EQUAL:
			return D3D11_COMPARISON_EQUAL;
		case DepthComparison::LESS_EQUAL:
			return D3D11_COMPARISON_LESS_EQUAL;
		case DepthComparison::GREATER:
			return D3D11_COMPARISON_GREATER;
		case DepthComparison::NOT_EQUAL:
			return D3D11_COMPARISON_NOT_EQUAL;
		case DepthComparison::GREATER_EQUAL:
			return D3D11_COMPARISON_GREATER_EQUAL;
		default:
			return D3D11_COMPARISON_LESS;
		}
	}

	D3D11_BLEND_OP ToD3D11BlendOperation(crossplatform::BlendOperation operation)
	{
		using crossplatform::BlendOperation;
		switch (operation)
		{
		case BlendOperation::SUBTRACT:
			return D3D11_BLEND_OP_SUBTRACT;
		// Direct3D ignores the blend factors for MAX and MIN and compares the raw source and
		// destination values.
		case BlendOperation::MAX:
			return D3D11_BLEND_OP_MAX;
		case BlendOperation::MIN:
			return D3D11_BLEND_OP_MIN;
		// Addition is both the ordinary operation and the fallback.
		default:
			return D3D11_BLEND_OP_ADD;
		}
	}

	// The result suits colour factors as it is. Direct3D refuses the options ending in COLOR as
	// alpha factors, and this function does not know which slot its result is for, so the caller
	// must pick an alpha option there.
	D3D11_BLEND ToD3D11Blend(crossplatform::BlendOption option)
	{
		using crossplatform::BlendOption;
		switch (option)
		{
		case BlendOption::ZERO:
			return D3D11_BLEND_ZERO;
		case BlendOption::SRC_COLOR:
			return D3D11_BLEND_SRC_COLOR;
		case BlendOption::INV_SRC_COLOR:
			return D3D11_BLEND_INV_SRC_COLOR;
		case BlendOption::SRC_ALPHA:
			return D3D11_BLEND_SRC_ALPHA;
		case BlendOption::INV_SRC_ALPHA:
			return D3D11_BLEND_INV_SRC_ALPHA;
		case BlendOption::DEST_ALPHA:
			return D3D11_BLEND_DEST_ALPHA;
		case BlendOption::INV_DEST_ALPHA:
			return D3D11_BLEND_INV_DEST_ALPHA;
		case BlendOption::DEST_COLOR:
			return D3D11_BLEND_DEST_COLOR;
		case BlendOption::INV_DEST_COLOR:
			return D3D11_BLEND_INV_DEST_COLOR;
		case BlendOption::SRC_ALPHA_SAT:
			return D3D11_BLEND_SRC_ALPHA_SAT;
		case BlendOption::BLEND_FACTOR:
			return D3D11_BLEND_BLEND_FACTOR;
		case BlendOption::INV_BLEND_FACTOR:
			return D3D11_BLEND_INV_BLEND_FACTOR;
		// The SRC1 options read the pixel shader's second output, so they need a shader that
		// writes one.
		case BlendOption::SRC1_COLOR:
			return D3D11_BLEND_SRC1_COLOR;
		case BlendOption::INV_SRC1_COLOR:
			return D3D11_BLEND_INV_SRC1_COLOR;
		case BlendOption::SRC1_ALPHA:
			return D3D11_BLEND_SRC1_ALPHA;
		case BlendOption::INV_SRC1_ALPHA:
			return D3D11_BLEND_INV_SRC1_ALPHA;
		// A factor of one leaves its side of the blend unscaled.
		default:
			return D3D11_BLEND_ONE;
		}
	}

	D3D11_TEXTURE_ADDRESS_MODE ToD3D11AddressMode(crossplatform::AddressMode mode)
	{
		switch (mode)
		{
		case crossplatform::CLAMP:
			return D3D11_TEXTURE_ADDRESS_CLAMP;
		case crossplatform::MIRROR:
			return D3D11_TEXTURE_ADDRESS_MIRROR;
		// Wrapping is the fallback, so a mode without a case repeats the texture and does not stop
		// at its edge.
		default:
			return D3D11_TEXTURE_ADDRESS_WRAP;
		}
	}

	D3D11_FILTER ToD3D11Filter(crossplatform::Filtering filtering)
	{
		// One choice covers minification, magnification and mip levels together. Any filtering
		// other than LINEAR becomes point sampling.
		return filtering == crossplatform::LINEAR ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT;
	}

	// The base kind says what the resource is, and SRT_ARRAY, SRT_MS and SRT_RW are added to it as
	// flags. Combining them yields an integer, hence the casts.
	crossplatform::ShaderResourceType ToShaderResourceType(D3D_SHADER_VARIABLE_TYPE type)
	{
		using namespace crossplatform;
		switch (type)
		{
		case D3D_SVT_TEXTURE1D:
			return SRT_TEXTURE_1D;
		case D3D_SVT_TEXTURE2D:
			return SRT_TEXTURE_2D;
		case D3D_SVT_TEXTURE3D:
			return SRT_TEXTURE_3D;
		case D3D_SVT_TEXTURECUBE:
			return SRT_TEXTURE_CUBE;
		case D3D_SVT_SAMPLER:
			return SRT_SAMPLER;
		case D3D_SVT_BUFFER:
			return SRT_BUFFER;
		case D3D_SVT_CBUFFER:
			return SRT_CBUFFER;
		case D3D_SVT_TBUFFER:
			return SRT_TBUFFER;
		case D3D_SVT_TEXTURE1DARRAY:
			return ShaderResourceType(SRT_TEXTURE_1D | SRT_ARRAY);
		case D3D_SVT_TEXTURE2DARRAY:
			return ShaderResourceType(SRT_TEXTURE_2D | SRT_ARRAY);
		case D3D_SVT_TEXTURE2DMS:
			return ShaderResourceType(SRT_TEXTURE_2D | SRT_MS);
		// Flags accumulate: a multisampled array is the 2D kind with both SRT_MS and SRT_ARRAY.
		case D3D_SVT_TEXTURE2DMSARRAY:
			return ShaderResourceType(SRT_TEXTURE_2D | SRT_MS | SRT_ARRAY);
		case D3D_SVT_TEXTURECUBEARRAY:
			return ShaderResourceType(SRT_TEXTURE_CUBE | SRT_ARRAY);
		// From here the writable forms repeat the kinds above with SRT_RW added, so code that
		// tests for the base kind has to allow for the extra flag.
		case D3D_SVT_RWTEXTURE1D:
			return ShaderResourceType(SRT_TEXTURE_1D | SRT_RW);
		case D3D_SVT_RWTEXTURE1DARRAY:
			return ShaderResourceType(SRT_TEXTURE_1D | SRT_ARRAY | SRT_RW);
		case D3D_SVT_RWTEXTURE2D:
			return ShaderResourceType(SRT_TEXTURE_2D | SRT_RW);
		case D3D_SVT_RWTEXTURE2DARRAY:
			return ShaderResourceType(SRT_TEXTURE_2D | SRT_ARRAY | SRT_RW);
		case D3D_SVT_RWTEXTURE3D:
			return ShaderResourceType(SRT_TEXTURE_3D | SRT_RW);
		case D3D_SVT_RWBUFFER:
			return ShaderResourceType(SRT_BUFFER | SRT_RW);
		case D3D_SVT_BYTEADDRESS_BUFFER:
			return SRT_BYTE_ADDRESS_BUFFER;
		case D3D_SVT_RWBYTEADDRESS_BUFFER:
			return ShaderResourceType(SRT_BYTE_ADDRESS_BUFFER | SRT_RW);
		case D3D_SVT_STRUCTURED_BUFFER:
			return SRT_STRUCTURED_BUFFER;
		case D3D_SVT_RWSTRUCTURED_BUFFER:
			return ShaderResourceType(SRT_STRUCTURED_BUFFER | SRT_RW);
		// Append and consume buffers are returned as kinds of their own, with no SRT_RW added
		// here, although shaders write to them.
		case D3D_SVT_APPEND_STRUCTURED_BUFFER:
			return SRT_APPEND_STRUCTURED_BUFFER;
		case D3D_SVT_CONSUME_STRUCTURED_BUFFER:
			return SRT_CONSUME_STRUCTURED_BUFFER;
		// Also reached by variables that are not resources, such as plain floats.
		default:
			return SRT_UNKNOWN;
		}
	}

	D3D11_QUERY ToD3D11QueryType(crossplatform::QueryType type)
	{
		switch (type)
		{
		case crossplatform::QUERY_OCCLUSION:
			return D3D11_QUERY_OCCLUSION;
		// Direct3D timestamps are ticks whose frequency comes from a surrounding disjoint query,
		// so the two kinds are used together.
		case crossplatform::QUERY_TIMESTAMP:
			return D3D11_QUERY_TIMESTAMP;
		case crossplatform::QUERY_TIMESTAMP_DISJOINT:
			return D3D11_QUERY_TIMESTAMP_DISJOINT;
		default:
			return D3D11_QUERY_EVENT;
		}
	}
}
