#pragma once
// A Direct3D 12 device with a direct queue, an allocator, a graphics command
// list open for recording and a fence to wait on, as a host holds them.
// Execute closes and runs the list, waits for it and opens it again. The
// caller makes the device (each program through the vkd3d entry it links) and
// hands it to Open; the queue then owns it.
#include "Platform/Direct3D12/D3D12Api.h"
#include "tools/CelvaneHost/PollUntil.h"

#include <chrono>

namespace vanto::host
{
	class D3D12Queue
	{
	public:
		explicit D3D12Queue(std::chrono::seconds limit) : waitLimit(limit) {}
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

		// Takes the device over and makes the rest on it; false when the device
		// is null or a creation fails, and the queue is then not valid.
		bool Open(ID3D12Device *d)
		{
			device = d;
			if (!device)
				return false;
			const D3D12_COMMAND_QUEUE_DESC queueDesc = {};
			if (FAILED(device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue))) ||
				FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
													  reinterpret_cast<void **>(&allocator))) ||
				FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence))) ||
				FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
												 reinterpret_cast<void **>(&list))))
				list = nullptr;
			return list != nullptr;
		}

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
			const auto signalled = [&] { return fence->GetCompletedValue() < fenceValue ? PollAnswer::Pending : PollAnswer::Ready; };
			return PollUntil(waitLimit, std::chrono::microseconds(100), signalled) && SUCCEEDED(allocator->Reset()) &&
				   SUCCEEDED(list->Reset(allocator, nullptr));
		}

		// Closes the list and opens it again unsubmitted, its commands dropped.
		bool Drop()
		{
			return SUCCEEDED(list->Close()) && SUCCEEDED(allocator->Reset()) && SUCCEEDED(list->Reset(allocator, nullptr));
		}

		// Records a barrier that moves all of the resource's subresources between the states.
		void Transition(ID3D12Resource *resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
		{
			D3D12_RESOURCE_BARRIER barrier = {};
			barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
			barrier.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
			list->ResourceBarrier(1, &barrier);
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
