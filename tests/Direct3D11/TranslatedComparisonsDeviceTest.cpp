// Float comparisons of a translated compute shader on Direct3D 11 (under
// Wine, on its Vulkan and its OpenGL renderer): pairs of NaNs, infinities,
// signed zeros and numbers give the CPU's truths, ordered and unordered, with
// the comparisons as GLSL makes them and with each turned into its twin of
// the other kind.
#include "D3D11Device.h"
#include "support/ComparisonTruths.h"

#include <cstring>
#include <type_traits>

using namespace vanto::dx11::test;

namespace
{
	constexpr UINT kComparisonThreads = 16;

	class TranslatedComparisons : public D3D11DeviceTest
	{
	protected:
		// A buffer of the bytes, holding data when given.
		void MakeBuffer(Com<ID3D11Buffer> &b, UINT bytes, D3D11_USAGE usage, UINT bind, UINT cpu, UINT misc, const void *data)
		{
			const D3D11_BUFFER_DESC desc = {bytes, usage, bind, cpu, misc, 0};
			const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
			EXPECT_TRUE(SUCCEEDED(device->CreateBuffer(&desc, data ? &initial : nullptr, &b)));
		}
	};
}

TEST_F(TranslatedComparisons, GiveTheCpusTruthsWithNaNs)
{
	const vanto::test::ComparisonPairs pairs = vanto::test::NaNComparisonPairs();
	static_assert(std::extent_v<decltype(pairs.pairs)> == kComparisonThreads);
	const float zero[4] = {};
	Com<ID3D11Buffer> constants, zeroRow, results, staging;
	MakeBuffer(constants, sizeof(pairs), D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, &pairs);
	// The zero row that the translator reads the words branches depend on through.
	MakeBuffer(zeroRow, sizeof(zero), D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, zero);
	MakeBuffer(results, kComparisonThreads * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
			   D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, nullptr);
	MakeBuffer(staging, kComparisonThreads * 16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, nullptr);
	ASSERT_TRUE(constants.Get() && zeroRow.Get() && results.Get() && staging.Get());
	D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc = {};
	uavDesc.Format = DXGI_FORMAT_R32_TYPELESS;
	uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
	uavDesc.Buffer.NumElements = kComparisonThreads * 4;
	uavDesc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
	Com<ID3D11UnorderedAccessView> uav;
	ASSERT_TRUE(SUCCEEDED(device->CreateUnorderedAccessView(results, &uavDesc, &uav)));

	for (const bool twins : {false, true})
	{
		const char *blob = twins ? "comparison_twins_comp" : "comparisons_comp";
		VANTO_REQUIRE_SHADER(cs, blob);
		Com<ID3D11ComputeShader> shader;
		ASSERT_TRUE(SUCCEEDED(device->CreateComputeShader(cs.data(), cs.size(), nullptr, &shader)));
		context->CSSetShader(shader, nullptr, 0);
		ID3D11Buffer *cb = constants, *zeroCb = zeroRow;
		context->CSSetConstantBuffers(3, 1, &cb);
		context->CSSetConstantBuffers(14, 1, &zeroCb);
		ID3D11UnorderedAccessView *view = uav;
		context->CSSetUnorderedAccessViews(1, 1, &view, nullptr);
		context->Dispatch(kComparisonThreads / 8, 1, 1);
		context->CopyResource(staging, results);
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		ASSERT_TRUE(SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)));
		float got[kComparisonThreads][4];
		std::memcpy(got, mapped.pData, sizeof(got));
		context->Unmap(staging, 0);
		for (UINT i = 0; i < kComparisonThreads; ++i)
		{
			float expected[4];
			vanto::test::ExpectedComparisons(pairs.pairs[i][0], pairs.pairs[i][1], twins, expected);
			for (int j = 0; j < 4; ++j)
				EXPECT_EQ(got[i][j], expected[j]) << (twins ? "the other kinds, " : "as GLSL makes them, ") << "thread " << i << " component " << j;
		}
	}
}
