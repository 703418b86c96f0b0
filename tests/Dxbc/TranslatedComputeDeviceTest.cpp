// A translated compute shader run on Direct3D 12 (vkd3d over lavapipe): the
// memory paths of the translator (structures from a byte-address buffer,
// matrices and an array from a constant buffer indexed by a computed value,
// group-shared memory across a barrier, a local array and a vector's
// components at computed indices, a matrix's inverse,
// the length of a read-write buffer) give what the CPU computes; branches and
// a loop on the words of a constant buffer behind thirteen others run (lavapipe
// collected such words for inlining into a table too small for them and
// crashed while making the pipeline) and take the sides the CPU takes; early
// returns from inlined functions leave those functions only; float comparisons,
// ordered and unordered, give the CPU's truths where operands are NaN.
#ifdef VANTO_DXBC_DEVICE_TEST
// The interface identifiers, defined in this program's one user of them.
#define INITGUID
#include "Platform/Direct3D12/D3D12Api.h"
#include "SpirvCompile.h"
#include "support/ComparisonTruths.h"
#include "support/D3D12Runner.h"
#include "tools/EffectCompiler/Dxbc/SpirvModule.h"
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace vanto::dxbc;

namespace
{
	struct Item
	{
		float direction[4], scale[2], weight;
		int32_t pick;
	};
	struct Constants
	{
		float transform[16], table[16], basis[12];
		float pad[20]; // a constant-buffer view is a multiple of 256 bytes
	};
	constexpr uint32_t kThreads = 16;

	struct BranchConstants
	{
		float scale[4];
		int32_t steps;
		float threshold;
		uint32_t mode;
		float bias;
		float offset[4];
		float pad[52]; // a constant-buffer view is a multiple of 256 bytes
	};

	using Runner = vanto::test::D3D12Runner;

	// The blob's compute pipeline under the root signature, owned by the runner; null when it is refused.
	ID3D12PipelineState *ComputePipeline(Runner &d, ID3D12RootSignature *root, const Bytes &blob)
	{
		D3D12_COMPUTE_PIPELINE_STATE_DESC psoDesc = {};
		psoDesc.pRootSignature = root;
		psoDesc.CS = {blob.data(), blob.size()};
		ID3D12PipelineState *pso = nullptr;
		if (d.device->CreateComputePipelineState(&psoDesc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&pso)) != S_OK)
			return nullptr;
		return d.Own(pso);
	}

	// A raw read-write view of the results buffer (a float4 a thread) at the place given.
	void ResultsView(Runner &d, ID3D12Resource *out, D3D12_CPU_DESCRIPTOR_HANDLE place)
	{
		D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
		uav.Format = DXGI_FORMAT_R32_TYPELESS;
		uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
		uav.Buffer.NumElements = kThreads * 4;
		uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
		d.device->CreateUnorderedAccessView(out, nullptr, &uav, place);
	}

	// What CS_Returns computes for thread i.
	void ExpectedReturns(uint32_t i, float v[4])
	{
		auto fromIfs = [](float x) {
			if (x < 2.0f)
				return -1.0f;
			x *= 2.0f;
			return x > 20.0f ? x - 20.0f : x + 0.5f;
		};
		auto fromNestedLoops = [](int limit) {
			float tried = 0.0f;
			for (int a = 1; a < 5; ++a)
			{
				for (int b = 1; b < 5; ++b)
				{
					if (a * b > limit)
						return float(a * 10 + b) + tried * 0.01f;
					tried += 1.0f;
				}
				tried += 100.0f;
			}
			return -tried;
		};
		auto fromSwitch = [](int k, float x) {
			if ((k & 3) == 0)
				return x;
			if ((k & 3) == 1)
				x += 1.0f;
			else if (x > 3.0f)
				return -x;
			return x * 3.0f;
		};
		const float f = float(i);
		v[0] = v[1] = 0.0f;
		for (int n = 0; n < 3; ++n)
		{
			v[0] += fromIfs(f + float(n));
			v[1] += fromNestedLoops(int(i) + n);
		}
		v[2] = fromSwitch(int(i), f * 0.5f);
		v[3] = fromIfs(f * 1.5f);
	}

	// What CS_Branches computes for thread i.
	void ExpectedBranches(const BranchConstants &c, uint32_t i, float v[4])
	{
		const float start[4] = {float(i), float(i) * 0.5f, 1.0f, 2.0f};
		for (int k = 0; k < 4; ++k)
			v[k] = start[k] + c.offset[k];
		for (int s = 0; s < c.steps; ++s)
		{
			const float add[4] = {float(s), 1.0f, -1.0f, 0.25f};
			for (int k = 0; k < 4; ++k)
				v[k] = v[k] * c.scale[k] + add[k];
		}
		v[0] += 0.5f > c.threshold ? 10.0f : -10.0f;
		if (c.mode == 2u)
			v[1] *= 3.0f;
		if (c.bias < 0.0f)
			v[2] = -v[2];
		else if (c.scale[3] > 1.0f)
			v[3] += c.bias;
		if ((i & 3) == 1)
			std::swap(v[0], v[1]);
		else if ((i & 3) == 2)
			for (int k = 0; k < 4; ++k)
				v[k] *= 0.5f;
		const float weights[4] = {0.25f, 0.5f, 0.75f, 1.0f};
		for (int n = 0; n < 6; ++n)
		{
			const float w[4] = {v[0], v[1], v[2], v[3]};
			for (int k = 0; k < 4; ++k)
				v[k] = w[(k + 1) % 4] * 0.5f + w[k] * weights[k];
		}
	}

	// What the shader computes for thread i.
	void Expected(const Item *items, const Constants &c, uint32_t i, float out[4])
	{
		const Item &item = items[i];
		uint32_t local = i % 8;
		float neighbour = items[i - local + (local + 1) % 8].weight;
		float weights[4] = {neighbour, 2.0f, 3.0f, 4.0f};
		int k = item.pick & 3;
		float v[4] = {item.direction[0] * item.scale[0], item.direction[1] * item.scale[0], item.direction[2] * item.scale[0], 1.0f};
		float r[4];
		for (int row = 0; row < 4; ++row)
		{
			float t = item.direction[3] * item.scale[1];
			for (int col = 0; col < 4; ++col)
				t += c.transform[col * 4 + row] * v[col];
			float b = c.basis[row] * 1.0f + c.basis[4 + row] * 2.0f + c.basis[8 + row] * 3.0f;
			r[row] = t * weights[k] + c.table[k * 4 + row] + b;
		}
		for (int row = 0; row < 3; ++row)
			r[row] += float(row + 1); // the inverse undoes the transform
		r[k] += 0.5f;
		r[3] += r[(k + 1) & 3];
		for (int row = 0; row < 4; ++row)
			out[row] = r[row] + float(kThreads);
	}

	// A fixture file's compute entry translated to DXBC and run on the runner
	// under a root signature of one descriptor table of the ranges given.
	class TranslatedComputeDevice : public ::testing::Test
	{
	protected:
		// opcodes, where given, changes the SPIR-V's opcodes before the translation.
		void MakePipeline(const char *file, const char *entry, const std::vector<D3D12_DESCRIPTOR_RANGE> &ranges,
						  const std::function<uint16_t(uint16_t)> &opcodes = {})
		{
			Bytes blob;
			std::string error;
			std::vector<uint32_t> words = vanto::dxbc::test::CompileGlsl(file, "comp", entry);
			if (opcodes)
				words = vanto::dxbc::test::WithOpcodes(std::move(words), opcodes);
			ASSERT_TRUE(TranslateSpirv(words, blob, error)) << error;
			ASSERT_TRUE(d.IsValid()) << "no Direct3D 12 device through vkd3d";
			root = d.RootSignature(ranges);
			ASSERT_NE(root, nullptr);
			pso = ComputePipeline(d, root, blob);
			ASSERT_NE(pso, nullptr);
		}

		// Runs kThreads threads with the heap as the root's table, the results
		// buffer viewed at the heap's place resultsPlace, and compares each
		// thread's float4 with what expected gives for it; what opens each
		// mismatch's message.
		void ExpectResults(ID3D12DescriptorHeap *heap, UINT resultsPlace, const std::function<void(uint32_t, float[4])> &expected,
						   const std::string &what = {})
		{
			ID3D12Resource *out = d.Buffer(D3D12_HEAP_TYPE_DEFAULT, kThreads * 16, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, true);
			ID3D12Resource *back = d.Buffer(D3D12_HEAP_TYPE_READBACK, kThreads * 16, D3D12_RESOURCE_STATE_COPY_DEST);
			ResultsView(d, out, d.Cpu(heap, resultsPlace));
			d.list->SetPipelineState(pso);
			d.list->SetComputeRootSignature(root);
			d.list->SetDescriptorHeaps(1, &heap);
			d.list->SetComputeRootDescriptorTable(0, Runner::Gpu(heap));
			d.SetZeroRootConstant(true);
			d.list->Dispatch(kThreads / 8, 1, 1);
			d.Transition(out, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE);
			d.list->CopyBufferRegion(back, 0, out, 0, kThreads * 16);
			ASSERT_TRUE(d.Execute());

			float results[kThreads][4];
			ASSERT_TRUE(Runner::Map(back, results, sizeof(results), false));
			for (uint32_t i = 0; i < kThreads; ++i)
			{
				float v[4];
				expected(i, v);
				for (int j = 0; j < 4; ++j)
					EXPECT_NEAR(results[i][j], v[j], 1e-5 * std::max(1.0f, std::fabs(v[j]))) << what << "thread " << i << " component " << j;
			}
		}

		Runner d;
		ID3D12RootSignature *root = nullptr;
		ID3D12PipelineState *pso = nullptr;
	};
}

TEST_F(TranslatedComputeDevice, MemoryPathsGiveWhatTheCpuComputes)
{
	ASSERT_NO_FATAL_FAILURE(MakePipeline("dxbc_memory.glsl", "CS_Memory",
										 {Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 3, 0), Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 2, 1),
										  Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 2)}));

	Item items[kThreads];
	for (uint32_t i = 0; i < kThreads; ++i)
	{
		float f = float(i);
		items[i] = {{0.1f * f, -0.2f * f, 1.0f - 0.05f * f, 0.5f}, {1.0f + 0.1f * f, -0.3f}, 0.25f * f - 1.0f, int32_t(i * 7 + 1)};
	}
	Constants c = {};
	for (int i = 0; i < 16; ++i)
		c.transform[i] = 0.1f * float(i) - (i % 5 == 0 ? 1.0f : 0.0f), c.table[i] = 10.0f * float(i);
	for (int i = 0; i < 12; ++i)
		c.basis[i] = 0.5f * float(i) - 2.0f;
	ID3D12Resource *cb = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(c), D3D12_RESOURCE_STATE_GENERIC_READ);
	ID3D12Resource *in = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(items), D3D12_RESOURCE_STATE_GENERIC_READ);
	ASSERT_TRUE(Runner::Map(cb, &c, sizeof(c), true));
	ASSERT_TRUE(Runner::Map(in, items, sizeof(items), true));

	ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 3);
	ASSERT_NE(heap, nullptr);
	D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), UINT(sizeof(c))};
	d.device->CreateConstantBufferView(&cbv, d.Cpu(heap, 0));
	D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
	srv.Format = DXGI_FORMAT_R32_TYPELESS;
	srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
	srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
	srv.Buffer.NumElements = UINT(sizeof(items) / 4);
	srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
	d.device->CreateShaderResourceView(in, &srv, d.Cpu(heap, 1));
	ExpectResults(heap, 2, [&](uint32_t i, float v[4]) { Expected(items, c, i, v); });
}

// The engine's table of fourteen constant-buffer views puts cb10 at lavapipe's
// uniform buffer 11. Both sets of constants take every branch one way and
// then the other.
TEST_F(TranslatedComputeDevice, BranchesOnAConstantBufferBehindOthersTakeTheCpusSides)
{
	constexpr UINT kViews = 14;
	ASSERT_NO_FATAL_FAILURE(MakePipeline("dxbc_branches.glsl", "CS_Branches",
										 {Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, kViews, 0, 0), Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, kViews)}));

	BranchConstants cases[2] = {};
	cases[0] = {{1.5f, 0.5f, 2.0f, 1.25f}, 3, 0.25f, 2u, 0.75f, {0.5f, -1.0f, 0.25f, 2.0f}, {}};
	cases[1] = {{0.75f, 2.0f, -1.0f, 0.5f}, 1, 0.75f, 1u, -2.0f, {-0.5f, 1.0f, 0.0f, -3.0f}, {}};
	for (BranchConstants &c : cases)
	{
		ID3D12Resource *cb = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(c), D3D12_RESOURCE_STATE_GENERIC_READ);
		ASSERT_TRUE(Runner::Map(cb, &c, sizeof(c), true));
		ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kViews + 1);
		ASSERT_NE(heap, nullptr);
		// Every view valid: the others read the same constants.
		D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), UINT(sizeof(c))};
		for (UINT v = 0; v < kViews; ++v)
			d.device->CreateConstantBufferView(&cbv, d.Cpu(heap, v));
		ASSERT_NO_FATAL_FAILURE(
			ExpectResults(heap, kViews, [&](uint32_t i, float v[4]) { ExpectedBranches(c, i, v); }, "mode " + std::to_string(c.mode) + " "));
	}
}

TEST_F(TranslatedComputeDevice, EarlyReturnsLeaveTheirFunctionOnly)
{
	ASSERT_NO_FATAL_FAILURE(MakePipeline("dxbc_returns.glsl", "CS_Returns", {Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 0)}));
	ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1);
	ASSERT_NE(heap, nullptr);
	ExpectResults(heap, 0, ExpectedReturns);
}

// Each pair of NaNs, infinities, signed zeros and plain numbers is compared
// as GLSL's operators make it (ordered but for !=), then with every
// comparison turned into its twin of the other kind.
TEST_F(TranslatedComputeDevice, FloatComparisonsGiveTheCpusTruthsWithNaNs)
{
	vanto::test::ComparisonPairs c = vanto::test::NaNComparisonPairs();
	static_assert(std::extent_v<decltype(c.pairs)> == kThreads);
	ID3D12Resource *cb = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(c), D3D12_RESOURCE_STATE_GENERIC_READ);
	ASSERT_TRUE(Runner::Map(cb, &c, sizeof(c), true));
	for (const bool flipped : {false, true})
	{
		// The float comparisons' opcodes run from OpFOrdEqual to OpFUnordGreaterThanEqual, an
		// ordered one's even and its unordered twin's the next.
		auto twin = [&](uint16_t op) {
			return flipped && op >= vanto::dxbc::spirv::OpFOrdEqual && op <= vanto::dxbc::spirv::OpFUnordGreaterThanEqual ? uint16_t(op ^ 1u) : op;
		};
		ASSERT_NO_FATAL_FAILURE(MakePipeline("dxbc_comparisons.glsl", "CS_Comparisons",
											 {Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 3, 0), Runner::Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 1)},
											 twin));
		ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2);
		ASSERT_NE(heap, nullptr);
		D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), UINT(sizeof(c))};
		d.device->CreateConstantBufferView(&cbv, d.Cpu(heap, 0));
		ASSERT_NO_FATAL_FAILURE(ExpectResults(
			heap, 1, [&](uint32_t i, float v[4]) { vanto::test::ExpectedComparisons(c.pairs[i][0], c.pairs[i][1], flipped, v); },
			flipped ? "the other kinds, " : "as GLSL makes them, "));
	}
}
#endif
