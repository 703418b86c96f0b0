// A translated compute shader run on Direct3D 12 (vkd3d over lavapipe): the
// memory paths of the translator (structures from a byte-address buffer,
// matrices and an array from a constant buffer indexed by a computed value,
// group-shared memory across a barrier, a local array at a computed index,
// the length of a read-write buffer) give what the CPU computes.
#ifdef VANTO_DXBC_DEVICE_TEST
// The interface identifiers, defined in this program's one user of them.
#define INITGUID
#include "Platform/Direct3D12/D3D12Api.h"
#include "SpirvCompile.h"
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace vanto::dxbc;
using vanto::dx12::SafeRelease;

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

	// What the shader computes for thread i.
	void Expected(const Item *items, const Constants &c, uint32_t i, float out[4])
	{
		const Item &item = items[i];
		uint32_t local = i % 8;
		float neighbour = items[i - local + (local + 1) % 8].weight;
		float weights[4] = {neighbour, 2.0f, 3.0f, 4.0f};
		int k = item.pick & 3;
		float v[4] = {item.direction[0] * item.scale[0], item.direction[1] * item.scale[0], item.direction[2] * item.scale[0], 1.0f};
		for (int row = 0; row < 4; ++row)
		{
			float t = item.direction[3] * item.scale[1];
			for (int col = 0; col < 4; ++col)
				t += c.transform[col * 4 + row] * v[col];
			float b = c.basis[row] * 1.0f + c.basis[4 + row] * 2.0f + c.basis[8 + row] * 3.0f;
			out[row] = t * weights[k] + c.table[k * 4 + row] + b + float(kThreads);
		}
	}

	class Device
	{
	public:
		Device()
		{
			if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void **>(&device))))
				return;
			const D3D12_COMMAND_QUEUE_DESC queueDesc = {};
			if (FAILED(device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue))) ||
				FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
													  reinterpret_cast<void **>(&allocator))) ||
				FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence))) ||
				FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
												 reinterpret_cast<void **>(&list))))
				list = nullptr;
		}
		~Device()
		{
			for (ID3D12Resource *&b : buffers)
				SafeRelease(b);
			SafeRelease(list);
			SafeRelease(allocator);
			SafeRelease(fence);
			SafeRelease(queue);
			SafeRelease(device);
		}

		ID3D12Resource *Buffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state, bool unordered = false)
		{
			D3D12_HEAP_PROPERTIES properties = {};
			properties.Type = heap;
			D3D12_RESOURCE_DESC desc = {};
			desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
			desc.Width = bytes;
			desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
			desc.SampleDesc.Count = 1;
			desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
			desc.Flags = unordered ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
			ID3D12Resource *b = nullptr;
			EXPECT_EQ(device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
													  reinterpret_cast<void **>(&b)),
					  S_OK);
			buffers.push_back(b);
			return b;
		}

		static bool Fill(ID3D12Resource *b, const void *data, size_t bytes, bool write)
		{
			void *mapped = nullptr;
			if (!b || FAILED(b->Map(0, nullptr, &mapped)) || !mapped)
				return false;
			write ? std::memcpy(mapped, data, bytes) : std::memcpy(const_cast<void *>(data), mapped, bytes);
			b->Unmap(0, nullptr);
			return true;
		}

		bool Execute()
		{
			if (FAILED(list->Close()))
				return false;
			ID3D12CommandList *lists[] = {list};
			queue->ExecuteCommandLists(1, lists);
			if (FAILED(queue->Signal(fence, 1)))
				return false;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (fence->GetCompletedValue() < 1)
			{
				if (std::chrono::steady_clock::now() > deadline)
					return false;
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
			return true;
		}

		ID3D12Device *device = nullptr;
		ID3D12CommandQueue *queue = nullptr;
		ID3D12CommandAllocator *allocator = nullptr;
		ID3D12GraphicsCommandList *list = nullptr;
		ID3D12Fence *fence = nullptr;
		std::vector<ID3D12Resource *> buffers;
	};
}

TEST(TranslatedComputeDevice, MemoryPathsGiveWhatTheCpuComputes)
{
	Bytes blob;
	std::string error;
	ASSERT_TRUE(TranslateSpirv(vanto::dxbc::test::CompileGlsl("dxbc_memory.glsl", "comp", "CS_Memory"), blob, error)) << error;
	Device d;
	ASSERT_NE(d.list, nullptr) << "no Direct3D 12 device through vkd3d";

	// One table: b3, t2, u1.
	D3D12_DESCRIPTOR_RANGE ranges[3] = {};
	const D3D12_DESCRIPTOR_RANGE_TYPE types[3] = {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_UAV};
	const UINT registers[3] = {3, 2, 1};
	for (UINT i = 0; i < 3; ++i)
	{
		ranges[i].RangeType = types[i];
		ranges[i].NumDescriptors = 1;
		ranges[i].BaseShaderRegister = registers[i];
		ranges[i].OffsetInDescriptorsFromTableStart = i;
	}
	D3D12_ROOT_PARAMETER parameter = {};
	parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
	parameter.DescriptorTable.NumDescriptorRanges = 3;
	parameter.DescriptorTable.pDescriptorRanges = ranges;
	parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
	D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
	rootDesc.NumParameters = 1;
	rootDesc.pParameters = &parameter;
	ID3DBlob *serialized = nullptr, *messages = nullptr;
	ASSERT_EQ(D3D12SerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &serialized, &messages), S_OK);
	ID3D12RootSignature *root = nullptr;
	ASSERT_EQ(d.device->CreateRootSignature(0, serialized->GetBufferPointer(), serialized->GetBufferSize(), IID_ID3D12RootSignature,
											 reinterpret_cast<void **>(&root)),
			  S_OK);
	SafeRelease(serialized);
	SafeRelease(messages);
	D3D12_COMPUTE_PIPELINE_STATE_DESC psoDesc = {};
	psoDesc.pRootSignature = root;
	psoDesc.CS = {blob.data(), blob.size()};
	ID3D12PipelineState *pso = nullptr;
	ASSERT_EQ(d.device->CreateComputePipelineState(&psoDesc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&pso)), S_OK);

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
	ID3D12Resource *out = d.Buffer(D3D12_HEAP_TYPE_DEFAULT, kThreads * 16, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, true);
	ID3D12Resource *back = d.Buffer(D3D12_HEAP_TYPE_READBACK, kThreads * 16, D3D12_RESOURCE_STATE_COPY_DEST);
	ASSERT_TRUE(Device::Fill(cb, &c, sizeof(c), true));
	ASSERT_TRUE(Device::Fill(in, items, sizeof(items), true));

	D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 3, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
	ID3D12DescriptorHeap *heap = nullptr;
	ASSERT_EQ(d.device->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, reinterpret_cast<void **>(&heap)), S_OK);
	D3D12_CPU_DESCRIPTOR_HANDLE cpu;
	heap->GetCPUDescriptorHandleForHeapStart(&cpu);
	UINT step = d.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
	D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), UINT(sizeof(c))};
	d.device->CreateConstantBufferView(&cbv, cpu);
	D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
	srv.Format = DXGI_FORMAT_R32_TYPELESS;
	srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
	srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
	srv.Buffer.NumElements = UINT(sizeof(items) / 4);
	srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
	d.device->CreateShaderResourceView(in, &srv, {cpu.ptr + step});
	D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
	uav.Format = DXGI_FORMAT_R32_TYPELESS;
	uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
	uav.Buffer.NumElements = kThreads * 4;
	uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
	d.device->CreateUnorderedAccessView(out, nullptr, &uav, {cpu.ptr + 2 * step});

	D3D12_GPU_DESCRIPTOR_HANDLE gpu;
	heap->GetGPUDescriptorHandleForHeapStart(&gpu);
	d.list->SetPipelineState(pso);
	d.list->SetComputeRootSignature(root);
	d.list->SetDescriptorHeaps(1, &heap);
	d.list->SetComputeRootDescriptorTable(0, gpu);
	d.list->Dispatch(kThreads / 8, 1, 1);
	D3D12_RESOURCE_BARRIER barrier = {};
	barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
	barrier.Transition = {out, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE};
	d.list->ResourceBarrier(1, &barrier);
	d.list->CopyBufferRegion(back, 0, out, 0, kThreads * 16);
	ASSERT_TRUE(d.Execute());

	float results[kThreads][4];
	ASSERT_TRUE(Device::Fill(back, results, sizeof(results), false));
	for (uint32_t i = 0; i < kThreads; ++i)
	{
		float expected[4];
		Expected(items, c, i, expected);
		for (int j = 0; j < 4; ++j)
			EXPECT_NEAR(results[i][j], expected[j], 1e-5 * std::max(1.0f, std::fabs(expected[j]))) << "thread " << i << " component " << j;
	}
	SafeRelease(heap);
	SafeRelease(pso);
	SafeRelease(root);
}
#endif
