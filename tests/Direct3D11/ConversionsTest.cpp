// The engine's enumerations in Direct3D 11 terms, table by table.
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/RenderState.h"
#include "Platform/Direct3D11/SamplerState.h"
#include "Platform/Direct3D11/Utilities.h"

#include <gtest/gtest.h>

#include <utility>

using namespace vanto;
using namespace vanto::dx11;
using crossplatform::PixelFormat;

// Checks the functions that turn engine enumerations and state descriptions into Direct3D 11
// values by comparing their results with expected ones written out here. The calls are plain
// functions that need no device. Most tests walk a table and cast integers to the engine's
// enumerations, so a row can also hold a number whose expected result is a fallback, and the
// failure message names the entry. The description tests fill in an engine structure and look at
// single fields of the result. The last test is about system error texts, where the order of its
// two calls matters.
TEST(Dx11Conversions, PixelFormatsToDxgiAndBack)
{
	struct Row
	{
		// An int and not the enumeration, so that a row can hold a number such as 999, which must
		// come out as DXGI_FORMAT_UNKNOWN.
		int pixelFormat;
		DXGI_FORMAT dxgi;
		int back; // the pixel format the DXGI format maps back to
	};
	// The mapping is not one to one. Pixel formats 31, 33 and 34 all become DXGI_FORMAT_R32_FLOAT,
	// which can only go back to one of them, 31. A back value of 0 on a row with a real DXGI
	// format, such as 13 with BC7_UNORM, marks a format that converts one way only.
	const Row rows[] = {
		{1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1},
		{2, DXGI_FORMAT_R32G32B32A32_UINT, 2},
		{4, DXGI_FORMAT_R16G16B16A16_FLOAT, 4},
		{11, DXGI_FORMAT_R8G8B8A8_SNORM, 11},
		{12, DXGI_FORMAT_R8G8B8A8_UNORM, 12},
		{13, DXGI_FORMAT_BC7_UNORM, 0},
		{16, DXGI_FORMAT_R32G32B32_FLOAT, 16},
		{17, DXGI_FORMAT_R32G32B32_UINT, 17},
		{21, DXGI_FORMAT_R11G11B10_FLOAT, 0},
		{24, DXGI_FORMAT_R32G32_FLOAT, 24},
		{25, DXGI_FORMAT_R32G32_UINT, 25},
		{26, DXGI_FORMAT_R16G16_FLOAT, 0},
		{31, DXGI_FORMAT_R32_FLOAT, 31},
		{33, DXGI_FORMAT_R32_FLOAT, 31},
		{34, DXGI_FORMAT_R32_FLOAT, 31},
		{35, DXGI_FORMAT_R32_UINT, 35},
		{37, DXGI_FORMAT_D32_FLOAT, 37},
		{40, DXGI_FORMAT_D24_UNORM_S8_UINT, 40},
		{41, DXGI_FORMAT_D16_UNORM, 41},
		{42, DXGI_FORMAT_R16_FLOAT, 42},
		{43, DXGI_FORMAT_R8_UNORM, 0},
		{44, DXGI_FORMAT_R8_SNORM, 0},
		// Formats this back end does not create.
		{0, DXGI_FORMAT_UNKNOWN, 0},
		{14, DXGI_FORMAT_UNKNOWN, 0},
		{15, DXGI_FORMAT_UNKNOWN, 0},
		{18, DXGI_FORMAT_UNKNOWN, 0},
		{22, DXGI_FORMAT_UNKNOWN, 0},
		{39, DXGI_FORMAT_UNKNOWN, 0},
		{999, DXGI_FORMAT_UNKNOWN, 0},
	};
	for (const Row &row : rows)
	{
		EXPECT_EQ(ToDxgiFormat(PixelFormat(row.pixelFormat)), row.dxgi) << "pixel format " << row.pixelFormat;
		// The way back starts from the row's DXGI format and not from the result above, so a fault
		// in one direction does not show up as a failure of the other.
		EXPECT_EQ(int(FromDxgiFormat(row.dxgi)), row.back) << "pixel format " << row.pixelFormat;
	}
	// A host's BGRA texture reads as RGBA; formats outside the table as unknown.
	EXPECT_EQ(FromDxgiFormat(DXGI_FORMAT_B8G8R8A8_UNORM), PixelFormat::RGBA_8_UNORM);
	EXPECT_EQ(FromDxgiFormat(DXGI_FORMAT_R10G10B10A2_UNORM), PixelFormat::UNKNOWN);
}

TEST(Dx11Conversions, EnumerationTablesWithTheirDefaults)
{
	using crossplatform::Topology;
	// Pairs rather than a plain array, because the engine's numbers part from Direct3D's after 5:
	// engine value 6 is LINELIST_ADJ, which is 10 in Direct3D. Both ends of the table, 0 and 10,
	// expect UNDEFINED.
	const std::pair<int, D3D11_PRIMITIVE_TOPOLOGY> topologies[] = {
		{0, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},         {1, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST},     {2, D3D11_PRIMITIVE_TOPOLOGY_LINELIST},
		{3, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP},         {4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},  {5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP},
		{6, D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ},      {7, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ}, {8, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ},
		{9, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ}, {10, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
	};
	for (const auto &[engine, d3d] : topologies)
		EXPECT_EQ(ToD3D11Topology(Topology(engine)), d3d) << "topology " << engine;
	// Pins the gap in the numbering: engine value 9 stands beside Direct3D's 13, so a plain cast
	// could not replace the conversion.
	EXPECT_EQ(int(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ), 13);

	// The index is the engine's value. Entries 0, 1, 2 and 8 all expect LESS, so the loop bound of
	// 9 must grow with the array when an entry is added.
	const D3D11_COMPARISON_FUNC comparisons[] = {D3D11_COMPARISON_LESS,      D3D11_COMPARISON_LESS,          D3D11_COMPARISON_LESS,
												 D3D11_COMPARISON_EQUAL,     D3D11_COMPARISON_LESS_EQUAL,    D3D11_COMPARISON_GREATER,
												 D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_LESS};
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(ToD3D11Comparison(crossplatform::DepthComparison(i)), comparisons[i]) << "comparison " << i;

	// Operation 0 still expects ADD, a valid Direct3D operation. Whether a target blends at all is
	// told by BlendEnable, which the description test below checks.
	const D3D11_BLEND_OP operations[] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT,
										 D3D11_BLEND_OP_MAX, D3D11_BLEND_OP_MIN, D3D11_BLEND_OP_ADD};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(ToD3D11BlendOperation(crossplatform::BlendOperation(i)), operations[i]) << "blend operation " << i;

	// Direct3D's own values start at 1 and leave out 12 and 13, so no fixed offset does: entry 10
	// (SRC_ALPHA_SAT) is 11 there, but entry 11 (BLEND_FACTOR) is 14. The last entry, 17, expects
	// ONE again.
	const D3D11_BLEND factors[] = {D3D11_BLEND_ZERO,
								   D3D11_BLEND_ONE,
								   D3D11_BLEND_SRC_COLOR,
								   D3D11_BLEND_INV_SRC_COLOR,
								   D3D11_BLEND_SRC_ALPHA,
								   D3D11_BLEND_INV_SRC_ALPHA,
								   D3D11_BLEND_DEST_ALPHA,
								   D3D11_BLEND_INV_DEST_ALPHA,
								   D3D11_BLEND_DEST_COLOR,
								   D3D11_BLEND_INV_DEST_COLOR,
								   D3D11_BLEND_SRC_ALPHA_SAT,
								   D3D11_BLEND_BLEND_FACTOR,
								   D3D11_BLEND_INV_BLEND_FACTOR,
								   D3D11_BLEND_SRC1_COLOR,
								   D3D11_BLEND_INV_SRC1_COLOR,
								   D3D11_BLEND_SRC1_ALPHA,
								   D3D11_BLEND_INV_SRC1_ALPHA,
								   D3D11_BLEND_ONE};
	for (int i = 0; i < 18; ++i)
		EXPECT_EQ(ToD3D11Blend(crossplatform::BlendOption(i)), factors[i]) << "blend factor " << i;

	// The engine has clamp at 1 and mirror at 2, while Direct3D numbers mirror 2 and clamp 3.
	// Entry 3 expects the fallback, WRAP.
	const D3D11_TEXTURE_ADDRESS_MODE modes[] = {D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_MIRROR,
												D3D11_TEXTURE_ADDRESS_WRAP};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(ToD3D11AddressMode(crossplatform::AddressMode(i)), modes[i]) << "addressing " << i;

	EXPECT_EQ(ToD3D11Filter(crossplatform::POINT), D3D11_FILTER_MIN_MAG_MIP_POINT);
	EXPECT_EQ(ToD3D11Filter(crossplatform::LINEAR), D3D11_FILTER_MIN_MAG_MIP_LINEAR);
	EXPECT_EQ(ToD3D11Filter(crossplatform::ANISOTROPIC), D3D11_FILTER_MIN_MAG_MIP_POINT);

	// Entry 4 lies past the four kinds listed before it and expects EVENT, the same as entry 0.
	const D3D11_QUERY queries[] = {D3D11_QUERY_EVENT, D3D11_QUERY_OCCLUSION, D3D11_QUERY_TIMESTAMP, D3D11_QUERY_TIMESTAMP_DISJOINT,
								   D3D11_QUERY_EVENT};
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(ToD3D11QueryType(crossplatform::QueryType(i)), queries[i]) << "query type " << i;
}

TEST(Dx11Conversions, ShaderVariableTypesToResourceKinds)
{
	// The kinds are sums of bits. Each base kind has a bit from 8 upwards; 1 is added for the
	// read-write form, 2 for an array and 4 for multisampling. So RWTEXTURE2DARRAY is 16 + 2 + 1 =
	// 19 and TEXTURE2DMSARRAY is 16 + 4 + 2 = 22. FLOAT and VOID are no resources and expect 36.
	const std::pair<D3D_SHADER_VARIABLE_TYPE, unsigned> rows[] = {
		{D3D_SVT_TEXTURE1D, 8},
		{D3D_SVT_TEXTURE2D, 16},
		{D3D_SVT_TEXTURE3D, 32},
		{D3D_SVT_TEXTURECUBE, 64},
		{D3D_SVT_SAMPLER, 128},
		{D3D_SVT_BUFFER, 256},
		{D3D_SVT_CBUFFER, 512},
		{D3D_SVT_TBUFFER, 1024},
		{D3D_SVT_TEXTURE1DARRAY, 10},
		{D3D_SVT_TEXTURE2DARRAY, 18},
		{D3D_SVT_TEXTURE2DMS, 20},
		{D3D_SVT_TEXTURE2DMSARRAY, 22},
		{D3D_SVT_TEXTURECUBEARRAY, 66},
		{D3D_SVT_RWTEXTURE1D, 9},
		{D3D_SVT_RWTEXTURE1DARRAY, 11},
		{D3D_SVT_RWTEXTURE2D, 17},
		{D3D_SVT_RWTEXTURE2DARRAY, 19},
		{D3D_SVT_RWTEXTURE3D, 33},
		{D3D_SVT_RWBUFFER, 257},
		{D3D_SVT_BYTEADDRESS_BUFFER, 2048},
		{D3D_SVT_RWBYTEADDRESS_BUFFER, 2049},
		{D3D_SVT_STRUCTURED_BUFFER, 4096},
		{D3D_SVT_RWSTRUCTURED_BUFFER, 4097},
		{D3D_SVT_APPEND_STRUCTURED_BUFFER, 8192},
		{D3D_SVT_CONSUME_STRUCTURED_BUFFER, 16384},
		{D3D_SVT_FLOAT, 36},
		{D3D_SVT_VOID, 36},
	};
	for (const auto &[type, kind] : rows)
		EXPECT_EQ(unsigned(ToShaderResourceType(type)), kind) << "shader variable type " << int(type);
}

TEST(Dx11Conversions, TypelessFormatsBecomeTheirTypedForms)
{
	// The two depth-stencil families turn into the formats that a shader view uses to read their
	// depth part, and those still have TYPELESS in their names for the bits left unread.
	const std::pair<DXGI_FORMAT, DXGI_FORMAT> rows[] = {
		{DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT},
		{DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM},
		{DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT},
		{DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS},
		{DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT},
		{DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
		{DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM},
		{DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM},
		// Typed formats come back unchanged.
		{DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
		{DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D32_FLOAT},
		{DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
	};
	for (const auto &[in, out] : rows)
		EXPECT_EQ(TypelessToTyped(in), out) << "format " << int(in);
	// One typed part does not make a format typed for this function: the stencil here is UINT, yet
	// the answer is true.
	EXPECT_TRUE(IsTypeless(DXGI_FORMAT_X24_TYPELESS_G8_UINT));
	EXPECT_TRUE(IsTypeless(DXGI_FORMAT(119)));
	EXPECT_FALSE(IsTypeless(DXGI_FORMAT_R32_FLOAT));
}

TEST(Dx11Conversions, BlendAndDepthDescriptions)
{
	// Starts from zero, so the targets not filled in below hold no leftover values that could
	// reach the result.
	crossplatform::BlendDesc blend = {};
	blend.numRTs = 2;
	blend.AlphaToCoverageEnable = true;
	// Target 0: factors set but both operations 0, so no blending.
	blend.RenderTarget[0] = {crossplatform::BlendOperation::NONE,
							 crossplatform::BlendOperation::NONE,
							 crossplatform::BlendOption::SRC_ALPHA,
							 crossplatform::BlendOption::INV_SRC_ALPHA,
							 crossplatform::BlendOption::ONE,
							 crossplatform::BlendOption::ZERO,
							 15};
	// Target 1: the alpha operation alone turns blending on.
	blend.RenderTarget[1] = {crossplatform::BlendOperation::NONE,
							 crossplatform::BlendOperation::MAX,
							 crossplatform::BlendOption::ONE,
							 crossplatform::BlendOption::ONE,
							 crossplatform::BlendOption::DEST_COLOR,
							 crossplatform::BlendOption::ZERO,
							 3};
	blend.RenderTarget[2].blendOperation = crossplatform::BlendOperation::ADD; // beyond the count
	// The two targets differ in operation, factors and write mask, so a converter that mixed up
	// targets would fail the checks below.
	const D3D11_BLEND_DESC b = ToD3D11BlendDesc(blend);
	EXPECT_TRUE(b.AlphaToCoverageEnable);
	EXPECT_FALSE(b.IndependentBlendEnable);
	EXPECT_FALSE(b.RenderTarget[0].BlendEnable);
	// The factors are carried over even though this target does not blend.
	EXPECT_EQ(b.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
	EXPECT_EQ(b.RenderTarget[0].RenderTargetWriteMask, 15);
	EXPECT_TRUE(b.RenderTarget[1].BlendEnable);
	EXPECT_EQ(b.RenderTarget[1].BlendOpAlpha, D3D11_BLEND_OP_MAX);
	// The colour source factor of this target is ONE and the alpha one DEST_COLOR, so a swap of
	// the two would be caught here.
	EXPECT_EQ(b.RenderTarget[1].SrcBlendAlpha, D3D11_BLEND_DEST_COLOR);
	// Mask 3 is red (1) plus green (2), where the 15 of target 0 is all four channels.
	EXPECT_EQ(b.RenderTarget[1].RenderTargetWriteMask, 3);
	// The engine description asks for ADD on this target, but numRTs is 2, so only targets 0 and 1
	// are converted. The rest must stay off with an empty write mask.
	EXPECT_FALSE(b.RenderTarget[2].BlendEnable);
	EXPECT_EQ(b.RenderTarget[2].RenderTargetWriteMask, 0);

	// The three values are the depth test, the depth write and the comparison. Testing without
	// writing must leave DepthEnable on and only close the write mask.
	const D3D11_DEPTH_STENCIL_DESC d = ToD3D11DepthStencilDesc({true, false, crossplatform::DepthComparison::ALWAYS});
	EXPECT_TRUE(d.DepthEnable);
	EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
	EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS);
	EXPECT_FALSE(d.StencilEnable);
	// Stencil is off, so Direct3D does not use these fields, but the description still has set
	// values in them.
	EXPECT_EQ(d.StencilReadMask, 255);
	EXPECT_EQ(d.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_INCR);
	EXPECT_EQ(d.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_DECR);
	EXPECT_EQ(d.BackFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
	// Depth writing turned on opens the mask, so the mask follows the second value and not the
	// first.
	EXPECT_EQ(ToD3D11DepthStencilDesc({true, true, crossplatform::DepthComparison::GREATER_EQUAL}).DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
}

TEST(Dx11Conversions, SamplerDescriptionOfTheDefaults)
{
	// The engine's description is left at its defaults, so this pins those defaults together with
	// their conversion.
	const D3D11_SAMPLER_DESC s = ToD3D11SamplerDesc(crossplatform::SamplerStateDesc{});
	EXPECT_EQ(s.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
	EXPECT_EQ(s.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
	EXPECT_EQ(s.AddressV, D3D11_TEXTURE_ADDRESS_WRAP);
	EXPECT_EQ(s.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
	EXPECT_EQ(s.MaxAnisotropy, 16u);
	EXPECT_EQ(s.ComparisonFunc, D3D11_COMPARISON_NEVER);
	EXPECT_EQ(s.MinLOD, 0.0f);
	// The largest float, which puts no upper limit on the mip level.
	EXPECT_EQ(s.MaxLOD, 3.402823466e+38f);
}

TEST(Dx11Utilities, SystemErrorTextIsTheWholeSentence)
{
	// A copy in a string of its own, so the second call cannot change what it is compared with.
	// E_OUTOFMEMORY has to come first, since the second call must find an earlier text to keep.
	const std::string text = GetSystemErrorText(E_OUTOFMEMORY);
	// Only the length is checked, because the words of a system message depend on the system's
	// language.
	EXPECT_GT(text.size(), 5u) << text;
	// A code without a text keeps the previous one.
	EXPECT_EQ(std::string(GetSystemErrorText(HRESULT(0xA0001234))), text);
}
