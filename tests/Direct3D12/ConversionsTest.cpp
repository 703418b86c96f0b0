// The conversion tables against the values the back end is specified with.
#include "Platform/Direct3D12/Conversions.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// A namespace of its own: the back end's names (Layout, Texture) would clash
// with the engine's in the other tests of a unity batch.
namespace vanto::test::conversions
{
	using namespace crossplatform;
	using namespace dx12;

	// Checks the functions that turn engine enumerations into Direct3D 12 and DXGI values, and
	// some that go back, by comparing them with tables written out here. Engine values are mostly
	// cast from plain integers, so the numeric order of the engine's enumerations is fixed by
	// these tests as well. Sweeps run past the ends of the tables to pin the fallback for unknown
	// values. Where a conversion is expected to warn or to stay silent, a StreamCapture on
	// std::cerr holds the text, and it must exist before the conversion is called.
	TEST(D3D12Conversions, BlendFactorsFollowTheEngineOrderAndUnknownIsZero)
	{
		const D3D12_BLEND expected[] = {D3D12_BLEND_ZERO,
										D3D12_BLEND_ONE,
										D3D12_BLEND_SRC_COLOR,
										D3D12_BLEND_INV_SRC_COLOR,
										D3D12_BLEND_SRC_ALPHA,
										D3D12_BLEND_INV_SRC_ALPHA,
										D3D12_BLEND_DEST_ALPHA,
										D3D12_BLEND_INV_DEST_ALPHA,
										D3D12_BLEND_DEST_COLOR,
										D3D12_BLEND_INV_DEST_COLOR,
										D3D12_BLEND_SRC_ALPHA_SAT,
										D3D12_BLEND_BLEND_FACTOR,
										D3D12_BLEND_INV_BLEND_FACTOR,
										D3D12_BLEND_SRC1_COLOR,
										D3D12_BLEND_INV_SRC1_COLOR,
										D3D12_BLEND_SRC1_ALPHA,
										D3D12_BLEND_INV_SRC1_ALPHA};
		for (int i = 0; i < 17; ++i)
			EXPECT_EQ(ToD3D12Blend(BlendOption(i)), expected[i]) << i;
		// Unknown blend factors fall back without a word, unlike the conversions in the next test,
		// so the capture has to stay empty.
		StreamCapture err(std::cerr);
		EXPECT_EQ(ToD3D12Blend(BlendOption(17)), D3D12_BLEND_ZERO);
		EXPECT_EQ(ToD3D12Blend(BlendOption(-1)), D3D12_BLEND_ZERO);
		EXPECT_EQ(err.str(), "");
	}

	// Each conversion with a warning for values it does not know.
	TEST(D3D12Conversions, StateEnumerationsAndTheirWarnings)
	{
		StreamCapture err(std::cerr);
		// Engine values 0 and 1 both give ADD, so the mapping cannot be inverted.
		const std::vector<std::pair<int, D3D12_BLEND_OP>> ops = {{0, D3D12_BLEND_OP_ADD},
																 {1, D3D12_BLEND_OP_ADD},
																 {2, D3D12_BLEND_OP_SUBTRACT},
																 {3, D3D12_BLEND_OP_MAX},
																 {4, D3D12_BLEND_OP_MIN}};
		for (auto [value, op] : ops)
			EXPECT_EQ(ToD3D12BlendOp(BlendOperation(value)), op) << value;
		// Indexed by the engine's value, whose order differs from Direct3D's: ALWAYS is 0 here but
		// 8 in D3D12_COMPARISON_FUNC, so a plain cast would not do.
		const D3D12_COMPARISON_FUNC comparisons[] = {D3D12_COMPARISON_FUNC_ALWAYS, D3D12_COMPARISON_FUNC_NEVER,		  D3D12_COMPARISON_FUNC_LESS,
													 D3D12_COMPARISON_FUNC_EQUAL,  D3D12_COMPARISON_FUNC_LESS_EQUAL, D3D12_COMPARISON_FUNC_GREATER,
													 D3D12_COMPARISON_FUNC_NOT_EQUAL, D3D12_COMPARISON_FUNC_GREATER_EQUAL};
		for (int i = 0; i < 8; ++i)
			EXPECT_EQ(ToD3D12Comparison(DepthComparison(i)), comparisons[i]) << i;
		EXPECT_EQ(ToD3D12CullMode(CullFaceMode::NONE), D3D12_CULL_MODE_NONE);
		EXPECT_EQ(ToD3D12CullMode(CullFaceMode::FRONT), D3D12_CULL_MODE_FRONT);
		EXPECT_EQ(ToD3D12CullMode(CullFaceMode::BACK), D3D12_CULL_MODE_BACK);
		EXPECT_EQ(ToD3D12FillMode(PolygonMode::LINE), D3D12_FILL_MODE_WIREFRAME);
		EXPECT_EQ(ToD3D12FillMode(PolygonMode::FILL), D3D12_FILL_MODE_SOLID);
		// Has to stand before the fallbacks table, whose initializers print the warnings.
		EXPECT_EQ(err.str(), "") << "known values never warn";

		struct Fallback
		{
			// Plain ints let results of different enumeration types share one table.
			int got;
			int expected;
			// Searched for letter by letter in the captured text, so a change to a message in the
			// back end must be repeated here.
			const char *warning;
		};
		// The conversions run while this array is built, so all the warnings are already captured
		// when the loop starts.
		const Fallback fallbacks[] = {
			{int(ToD3D12BlendOp(BlendOperation(5))), D3D12_BLEND_OP_ADD, "Undefined blend operation"},
			{int(ToD3D12Comparison(DepthComparison(8))), D3D12_COMPARISON_FUNC_NEVER, "Undefined comparison func"},
			{int(ToD3D12CullMode(CullFaceMode::FRONTANDBACK)), D3D12_CULL_MODE_NONE, "In Directx12 there is no FRONTANDBACK cull face mode"},
			{int(ToD3D12CullMode(CullFaceMode(4))), D3D12_CULL_MODE_NONE, "Undefined cull face mode"},
			{int(ToD3D12FillMode(PolygonMode::POINT)), D3D12_FILL_MODE_SOLID, "Directx12 doesn'thave a POINT polygon mode"},
			{int(ToD3D12FillMode(PolygonMode(3))), D3D12_FILL_MODE_SOLID, "Undefined polygon mode"},
		};
		for (const Fallback &f : fallbacks)
		{
			EXPECT_EQ(f.got, f.expected) << f.warning;
			// Exactly one match in the whole capture: a conversion that warned twice, or one that
			// printed another's message, would fail here.
			EXPECT_EQ(CountOf(err.str(), f.warning), 1) << f.warning;
		}
	}

	TEST(D3D12Conversions, SamplingTopologyAndQueries)
	{
		EXPECT_EQ(ToD3D12Filter(LINEAR), D3D12_FILTER_MIN_MAG_MIP_LINEAR);
		EXPECT_EQ(ToD3D12Filter(ANISOTROPIC), D3D12_FILTER_ANISOTROPIC);
		EXPECT_EQ(ToD3D12Filter(POINT), D3D12_FILTER_MIN_MAG_MIP_POINT);
		// Values outside the enumeration fall back to point filtering, and to wrapping for address
		// modes.
		EXPECT_EQ(ToD3D12Filter(Filtering(9)), D3D12_FILTER_MIN_MAG_MIP_POINT);
		EXPECT_EQ(ToD3D12AddressMode(CLAMP), D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
		EXPECT_EQ(ToD3D12AddressMode(MIRROR), D3D12_TEXTURE_ADDRESS_MODE_MIRROR);
		EXPECT_EQ(ToD3D12AddressMode(WRAP), D3D12_TEXTURE_ADDRESS_MODE_WRAP);
		EXPECT_EQ(ToD3D12AddressMode(AddressMode(7)), D3D12_TEXTURE_ADDRESS_MODE_WRAP);

		// The index is the engine's value and the entry Direct3D's number. They agree up to 5,
		// then 6 jumps to 10, the first topology with adjacency, and 10 gives 0, undefined.
		const int topologies[] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 0};
		for (int t = 0; t <= 10; ++t)
			EXPECT_EQ(int(ToD3D12Topology(Topology(t))), topologies[t]) << t;

		EXPECT_EQ(ToD3D12QueryType(QUERY_TIMESTAMP), D3D12_QUERY_TYPE_TIMESTAMP);
		EXPECT_EQ(ToD3D12QueryHeapType(QUERY_TIMESTAMP), D3D12_QUERY_HEAP_TYPE_TIMESTAMP);
		// Whatever is not a plain timestamp becomes an occlusion query, the unknown and disjoint
		// types included. Query type and heap type must agree, since a query is made in a heap of
		// its kind.
		for (QueryType other : {QUERY_UNKNOWN, QUERY_OCCLUSION, QUERY_TIMESTAMP_DISJOINT})
		{
			EXPECT_EQ(ToD3D12QueryType(other), D3D12_QUERY_TYPE_OCCLUSION);
			EXPECT_EQ(ToD3D12QueryHeapType(other), D3D12_QUERY_HEAP_TYPE_OCCLUSION);
		}
	}

	TEST(D3D12Conversions, PixelFormatsBothWays)
	{
		// Values missing from this list must convert to DXGI_FORMAT_UNKNOWN. Three engine values,
		// 31, 33 and 34, share R32_FLOAT.
		const std::vector<std::pair<int, DXGI_FORMAT>> to = {
			{1, DXGI_FORMAT_R32G32B32A32_FLOAT}, {2, DXGI_FORMAT_R32G32B32A32_UINT}, {4, DXGI_FORMAT_R16G16B16A16_FLOAT},
			{11, DXGI_FORMAT_R8G8B8A8_SNORM},	 {12, DXGI_FORMAT_R8G8B8A8_UNORM},	 {13, DXGI_FORMAT_BC7_UNORM},
			{16, DXGI_FORMAT_R32G32B32_FLOAT},	 {17, DXGI_FORMAT_R32G32B32_UINT},	 {21, DXGI_FORMAT_R11G11B10_FLOAT},
			{24, DXGI_FORMAT_R32G32_FLOAT},		 {25, DXGI_FORMAT_R32G32_UINT},		 {26, DXGI_FORMAT_R16G16_FLOAT},
			{31, DXGI_FORMAT_R32_FLOAT},		 {33, DXGI_FORMAT_R32_FLOAT},		 {34, DXGI_FORMAT_R32_FLOAT},
			{35, DXGI_FORMAT_R32_UINT},			 {37, DXGI_FORMAT_D32_FLOAT},		 {40, DXGI_FORMAT_D24_UNORM_S8_UINT},
			{41, DXGI_FORMAT_D16_UNORM},		 {42, DXGI_FORMAT_R16_FLOAT},		 {43, DXGI_FORMAT_R8_UNORM},
			{44, DXGI_FORMAT_R8_SNORM},
		};
		// The sweep covers the gaps between the listed values and both ends, so a newly supported
		// format fails here until it is added to the list.
		for (int value = -1; value <= 64; ++value)
		{
			DXGI_FORMAT expected = DXGI_FORMAT_UNKNOWN;
			for (auto [v, f] : to)
				if (v == value)
					expected = f;
			EXPECT_EQ(ToDxgiFormat(PixelFormat(value)), expected) << value;
		}

		// Not the inverse of the list above. R32_FLOAT comes back as 31 even if it began as 33 or
		// 34, B8G8R8A8_UNORM shares 12 with R8G8B8A8_UNORM, and formats left out, such as
		// R8_UNORM, come back as 0.
		const std::vector<std::pair<DXGI_FORMAT, int>> from = {
			{DXGI_FORMAT_R32G32B32A32_FLOAT, 1}, {DXGI_FORMAT_R32G32B32A32_UINT, 2}, {DXGI_FORMAT_R32G32B32_FLOAT, 16},
			{DXGI_FORMAT_R32G32B32_UINT, 17},	 {DXGI_FORMAT_R16G16B16A16_FLOAT, 4}, {DXGI_FORMAT_R32G32_FLOAT, 24},
			{DXGI_FORMAT_R32G32_UINT, 25},		 {DXGI_FORMAT_R8G8B8A8_UNORM, 12},	  {DXGI_FORMAT_B8G8R8A8_UNORM, 12},
			{DXGI_FORMAT_R8G8B8A8_SNORM, 11},	 {DXGI_FORMAT_D32_FLOAT, 37},		  {DXGI_FORMAT_R32_FLOAT, 31},
			{DXGI_FORMAT_R32_UINT, 35},			 {DXGI_FORMAT_D24_UNORM_S8_UINT, 40}, {DXGI_FORMAT_R16_FLOAT, 42},
			{DXGI_FORMAT_D16_UNORM, 41},
		};
		for (int value = 0; value <= 120; ++value)
		{
			int expected = 0;
			for (auto [f, v] : from)
				if (int(f) == value)
					expected = v;
			EXPECT_EQ(int(FromDxgiFormat(DXGI_FORMAT(value))), expected) << value;
		}
	}

	TEST(D3D12Conversions, RenderTargetFormatsAndElementSizes)
	{
		EXPECT_EQ(RenderTargetFormatToDxgi(0), DXGI_FORMAT_UNKNOWN);
		// Values 1 to 7 share one half-float format; only 8 gives full floats, and 9 is already
		// past the end.
		for (int f = 1; f <= 7; ++f)
			EXPECT_EQ(RenderTargetFormatToDxgi(f), DXGI_FORMAT_R16G16B16A16_FLOAT) << f;
		EXPECT_EQ(RenderTargetFormatToDxgi(8), DXGI_FORMAT_R32G32B32A32_FLOAT);
		EXPECT_EQ(RenderTargetFormatToDxgi(9), DXGI_FORMAT_UNKNOWN);

		// Each row: a range of DXGI values and their size.
		struct Sizes
		{
			int first, last, bytes;
		};
		// The rows join without gaps from -3 to 130, so each value between is checked once. For
		// the block-compressed formats from 70 to 84 the size is that of a 4x4 block: 8 bytes for
		// BC1 (71), 16 for BC3 (77). Values from 89 on, BC7 (98) among them, expect 0.
		const Sizes rows[] = {{-3, 0, 0},	{1, 4, 16},	  {5, 8, 12},  {9, 22, 8},	 {23, 47, 4},  {48, 59, 2},	 {60, 65, 1}, {66, 66, 8},
							  {67, 69, 4}, {70, 72, 8},	  {73, 78, 16}, {79, 81, 8}, {82, 84, 16}, {85, 86, 2}, {87, 88, 4}, {89, 130, 0}};
		for (const Sizes &r : rows)
			for (int f = r.first; f <= r.last; ++f)
				EXPECT_EQ(FormatElementSize(DXGI_FORMAT(f)), r.bytes) << f;
	}

	TEST(D3D12Conversions, TypelessFormatsAndTheirTypedForms)
	{
		const int typeless[] = {1, 5, 9, 15, 19, 23, 27, 33, 39, 44, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};
		// Formats with one typed part and one typeless, such as 46, R24_UNORM_X8_TYPELESS. They
		// count as typeless only when the second argument is true.
		const int partly[] = {21, 22, 46, 47, 119, 120};
		for (int f = 0; f <= 130; ++f)
		{
			const bool isTypeless = std::find(std::begin(typeless), std::end(typeless), f) != std::end(typeless);
			const bool isPartly = std::find(std::begin(partly), std::end(partly), f) != std::end(partly);
			EXPECT_EQ(IsTypeless(DXGI_FORMAT(f), false), isTypeless) << f;
			EXPECT_EQ(IsTypeless(DXGI_FORMAT(f), true), isTypeless || isPartly) << f;
			// A format that is already typed must come back unchanged.
			if (!isTypeless && !isPartly)
			{
				EXPECT_EQ(int(TypelessToTyped(DXGI_FORMAT(f))), f) << f;
			}
		}
		// Converting twice is not the same as converting once: 19 gives 21, the depth part, and 21
		// gives 22, the stencil part. Depth families turn into the form that shaders read, so 44
		// gives 46 and not the depth-stencil format 45.
		const std::vector<std::pair<int, int>> typed = {{19, 21}, {39, 41}, {44, 46}, {90, 87}, {27, 28}, {1, 2}, {97, 98}, {21, 22}};
		for (auto [from, to] : typed)
			EXPECT_EQ(int(TypelessToTyped(DXGI_FORMAT(from))), to) << from;
	}

	TEST(D3D12Conversions, SubresourceIndex)
	{
		EXPECT_EQ(GetSubresourceIndex(-1, -1, 4, 6), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
		// The index is mip + layer * mip count: 2 + 3 * 4 = 14. A single -1 counts as 0, giving 12
		// and 2 below; only both together mean all subresources.
		EXPECT_EQ(GetSubresourceIndex(2, 3, 4, 6), 14u);
		EXPECT_EQ(GetSubresourceIndex(-1, 3, 4, 6), 12u);
		EXPECT_EQ(GetSubresourceIndex(2, -1, 4, 6), 2u);
	}
}
