#pragma once
// A Direct3D 12 device with a direct queue, an allocator, a graphics command
// list open for recording and a fence to wait on, as a host holds them.
// Execute closes and runs the list, waits for it and opens it again. The
// caller makes the device (each program through the vkd3d entry it links) and
// hands it to Open; the queue then owns it. A list still running past the
// wait limit leaves the queue lost: the list records again (into an allocator
// of its own) but runs nothing more until Settle has seen the GPU finish it;
// the queue's objects go only once the GPU has finished, or never, since
// releasing what the GPU still runs crashes.
#include "Platform/Direct3D12/D3D12Api.h"
#include "tools/CelvaneHost/PollUntil.h"

#include <chrono>

namespace vanto::host
{
	class D3D12Queue
	{
	public:
		explicit D3D12Queue(std::chrono::seconds limit, std::chrono::seconds settle = std::chrono::seconds(120))
			: waitLimit(limit), settleLimit(settle)
		{
		}
		~D3D12Queue()
		{
			if (!Settle())
				return;
			dx12::SafeRelease(busyAllocator);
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

		// Closes the list, runs it, waits for it (false past the wait limit) and
		// opens it again; false at once on a lost queue.
		bool Execute()
		{
			if (lost)
				return false;
			if (FAILED(list->Close()))
			{
				// Nothing ran: the list's commands are dropped, and it records again.
				Drop();
				return false;
			}
			ID3D12CommandList *lists[] = {list};
			queue->ExecuteCommandLists(1, lists);
			if (FAILED(queue->Signal(fence, ++fenceValue)))
			{
				lost = true;
				return ReopenBesideTheRunningList(), false;
			}
			if (!PollUntil(waitLimit, std::chrono::microseconds(100), [&] { return Answer(); }))
			{
				lost = true;
				return ReopenBesideTheRunningList(), false;
			}
			return SUCCEEDED(allocator->Reset()) && SUCCEEDED(list->Reset(allocator, nullptr));
		}

		// Closes the list and opens it again unsubmitted, its commands dropped.
		bool Drop()
		{
			if (lost && !busyAllocator)
				return false; // the list could not be reopened: its allocator is the running one
			list->Close();
			return SUCCEEDED(allocator->Reset()) && SUCCEEDED(list->Reset(allocator, nullptr));
		}

		// Waits, up to the settling limit, until the GPU has run all that was
		// submitted. A lost queue whose list has finished runs again: nothing
		// of it is still in use.
		bool Settle()
		{
			if (!fence)
				return true;
			if (!PollUntil(settleLimit, std::chrono::milliseconds(1), [&] { return Answer(); }))
				return false;
			if (lost)
				Recover();
			return true;
		}

		bool IsLost() const { return lost; }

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
		// Polled: vkd3d signals the fence from a thread of its own.
		PollAnswer Answer() const { return fence->GetCompletedValue() < fenceValue ? PollAnswer::Pending : PollAnswer::Ready; }

		// The running list keeps its allocator until the GPU is done with it;
		// the list records on into a new one (or stays closed without one).
		void ReopenBesideTheRunningList()
		{
			ID3D12CommandAllocator *fresh = nullptr;
			if (FAILED(
					device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, reinterpret_cast<void **>(&fresh))) ||
				FAILED(list->Reset(fresh, nullptr)))
			{
				dx12::SafeRelease(fresh);
				return;
			}
			busyAllocator = allocator;
			allocator = fresh;
		}

		// After the list that ran past the limit has finished. What was recorded
		// since never ran and may name objects released since: it is dropped.
		void Recover()
		{
			dx12::SafeRelease(busyAllocator);
			list->Close();
			if (FAILED(allocator->Reset()) || FAILED(list->Reset(allocator, nullptr)))
				return;
			lost = false;
		}

		std::chrono::seconds waitLimit;
		std::chrono::seconds settleLimit;
		UINT64 fenceValue = 0;
		bool lost = false;
		ID3D12CommandAllocator *busyAllocator = nullptr;
	};
}
