#include "D3D12DeviceFixture.h"

#include <vkd3d_utils.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace vanto::test
{
	D3D12Device::D3D12Device()
	{
		if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void **>(&device))))
			return;
		const D3D12_COMMAND_QUEUE_DESC queueDesc = {};
		if (FAILED(device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue))) ||
			FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
												  reinterpret_cast<void **>(&allocator))) ||
			FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence))))
			return;
		if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
											 reinterpret_cast<void **>(&list))))
			list = nullptr;
	}

	D3D12Device::~D3D12Device()
	{
		dx12::SafeRelease(list);
		dx12::SafeRelease(allocator);
		dx12::SafeRelease(fence);
		dx12::SafeRelease(queue);
		dx12::SafeRelease(device);
	}

	bool D3D12Device::Execute()
	{
		if (FAILED(list->Close()))
			return false;
		ID3D12CommandList *lists[] = {list};
		queue->ExecuteCommandLists(1, lists);
		if (FAILED(queue->Signal(fence, ++fenceValue)))
			return false;
		// Polled: the device signals the fence from its own thread.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (fence->GetCompletedValue() < fenceValue)
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return SUCCEEDED(allocator->Reset()) && SUCCEEDED(list->Reset(allocator, nullptr));
	}

	void D3D12DeviceTest::SetUp()
	{
		ASSERT_TRUE(device.IsValid()) << "no Direct3D 12 device through vkd3d";
		platform.SetShaderBinaryPath(VANTO_DXBC_SHADER_DIR);
		platform.SetD3D12Device(device.GetCommandList());
		platform.RestoreDeviceObjects(device.GetDevice());
		context.platform_context = device.GetCommandList();
		context.renderPlatform = &platform;
		context.frameNumber = 1;
	}

	void D3D12DeviceTest::TearDown()
	{
		// The list may hold commands on objects the platform is about to drop.
		if (device.IsValid())
		{
			EXPECT_TRUE(device.Execute());
		}
		platform.InvalidateDeviceObjects();
	}

	ID3D12Resource *D3D12DeviceTest::MakeBuffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state)
	{
		const dx12::CD3DX12_HEAP_PROPERTIES properties(heap);
		const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Buffer(bytes);
		ID3D12Resource *buffer = nullptr;
		EXPECT_EQ(device.GetDevice()->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
															  reinterpret_cast<void **>(&buffer)),
				  S_OK);
		return buffer;
	}

	std::vector<uint8_t> D3D12DeviceTest::ReadBack(ID3D12Resource *buffer, size_t bytes)
	{
		std::vector<uint8_t> out(bytes);
		void *mapped = nullptr;
		const dx12::CD3DX12_RANGE range(0, bytes);
		if (!buffer || FAILED(buffer->Map(0, &range, &mapped)) || !mapped)
		{
			ADD_FAILURE() << "cannot map the read-back buffer";
			return out;
		}
		std::memcpy(out.data(), mapped, bytes);
		const dx12::CD3DX12_RANGE nothing(0, 0);
		buffer->Unmap(0, &nothing);
		return out;
	}
}
