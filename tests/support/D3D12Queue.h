#pragma once
// A Direct3D 12 device with a direct queue, an allocator, a graphics command
// list open for recording and a fence to wait on. Execute closes and runs the
// list, waits for it and opens it again. The caller makes the device (each
// program through the vkd3d entry it links) and the queue owns it.
#include "Platform/Direct3D12/D3D12Api.h"

#include <chrono>
#include <thread>

namespace vanto::test
{
	class D3D12Queue
	{
	public:
		// A null device gives a queue that is not valid.
		D3D12Queue(ID3D12Device *d, std::chrono::seconds limit) : device(d), waitLimit(limit)
		{
			if (!device)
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
		~D3D12Queue()
		{
			dx12::SafeRelease(list);
			dx12::SafeRelease(allocator);
			dx12::SafeRelease(fence);
			dx12::SafeRelease(queue);
			dx12::SafeRelease(device);
		}
		D3D12Queue(const D3D12Queue &) = delete;
		D3D12Queue &operator=(const D3D12Queue &) = delete;

		bool IsValid() const { return list != nullptr; }

		// Closes the list, runs it, waits for it (false past the wait limit) and opens it again.
		bool Execute()
		{
			if (FAILED(list->Close()))
				return false;
			ID3D12CommandList *lists[] = {list};
			queue->ExecuteCommandLists(1, lists);
			if (FAILED(queue->Signal(fence, ++fenceValue)))
				return false;
			// Polled: vkd3d signals the fence from a thread of its own.
			const auto deadline = std::chrono::steady_clock::now() + waitLimit;
			while (fence->GetCompletedValue() < fenceValue)
			{
				if (std::chrono::steady_clock::now() > deadline)
					return false;
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
			return SUCCEEDED(allocator->Reset()) && SUCCEEDED(list->Reset(allocator, nullptr));
		}

		ID3D12Device *device = nullptr;
		ID3D12CommandQueue *queue = nullptr;
		ID3D12CommandAllocator *allocator = nullptr;
		ID3D12GraphicsCommandList *list = nullptr;
		ID3D12Fence *fence = nullptr;

	private:
		std::chrono::seconds waitLimit;
		UINT64 fenceValue = 0;
	};
}
