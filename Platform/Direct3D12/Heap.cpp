/*
 * Keeps a write position in a descriptor heap and derives both handles from it. Restore makes the
 * heap and puts the position at 0, Offset and Reset move it, and all of them go through MoveTo,
 * the one place where handles are computed. Release returns the object to its empty state, and
 * Restore can fill it again.
 */
#include "Platform/Direct3D12/Heap.h"
#include "Platform/Direct3D12/RenderPlatform.h"

#include "Base/Reports.h"

#include <algorithm>

namespace vanto::dx12
{
	void Heap::Restore(crossplatform::RenderPlatform *renderPlatform, int n, D3D12_DESCRIPTOR_HEAP_TYPE type, const char *heapName,
					   bool visible)
	{
		VANTO_ASSERT(renderPlatform != nullptr);
		if (!renderPlatform)
			return;
		ID3D12Device *device = static_cast<ID3D12Device *>(renderPlatform->AsD3D12Device());
		VANTO_ASSERT(device != nullptr);
		if (!device)
			return;
		// Comes before name is overwritten, since the old heap is handed over under its old name.
		// It also leaves capacity 0 and null handles if creation fails below.
		Release(renderPlatform);

		D3D12_DESCRIPTOR_HEAP_DESC desc = {};
		desc.Type = type;
		desc.NumDescriptors = UINT(std::max(n, 0));
		desc.Flags = visible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
		desc.NodeMask = 0;
		if (!VANTO_D3D12_SUCCEEDED(device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void **>(&heap))))
		{
			heap = nullptr;
			return;
		}
		increment = device->GetDescriptorHandleIncrementSize(type);
		shaderVisible = visible;
		name = heapName ? heapName : "";
		SetDebugName(heap, name);
		capacity = n;
		MoveTo(0);
	}

	void Heap::MoveTo(int index)
	{
		// count keeps the unclamped index so that Offset can notice an overrun. With capacity 4
		// and count 3, Offset(2) gives count 5, handles on descriptor 3 and a warning.
		count = index;
		if (!heap)
			return;
		// Never past the last descriptor, even when more were asked for.
		const int at = std::clamp(index, 0, std::max(capacity - 1, 0));
		cpuHandle = heap->GetCPUDescriptorHandleForHeapStart();
		cpuHandle.ptr += SIZE_T(at) * increment;
		// Direct3D gives a GPU start handle only for shader-visible heaps.
		if (shaderVisible)
		{
			gpuHandle = heap->GetGPUDescriptorHandleForHeapStart();
			gpuHandle.ptr += UINT64(at) * increment;
		}
		else
			gpuHandle = {};
	}

	void Heap::Offset(int n)
	{
		MoveTo(count + n);
		if (count > capacity)
			VANTO_BREAK_ONCE("This heap reached the maximum capacity!");
	}

	// Unlike MoveTo this does not clamp, so the caller must keep index below the capacity.
	D3D12_CPU_DESCRIPTOR_HANDLE Heap::GetCpuHandleAt(unsigned index) const
	{
		D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
		if (!heap)
			return handle;
		handle = heap->GetCPUDescriptorHandleForHeapStart();
		handle.ptr += SIZE_T(index) * increment;
		return handle;
	}

	void Heap::Reset() { MoveTo(0); }

	void Heap::Release(crossplatform::RenderPlatform *renderPlatform)
	{
		if (heap)
		{
			// Recorded command lists may still refer to the heap, so the platform takes over the
			// reference; without such a platform it is dropped at once.
			if (auto *platform = dynamic_cast<RenderPlatform *>(renderPlatform))
				platform->DeferRelease(heap, name);
			else
				heap->Release();
		}
		heap = nullptr;
		cpuHandle = {};
		gpuHandle = {};
		count = 0;
		capacity = 0;
	}
}
