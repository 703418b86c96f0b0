#pragma once
// A descriptor heap handed out strictly in order, like a stack pointer that
// only moves up: callers write at the current handle and then advance by the
// number of descriptors written. It is reset as a whole or made anew.
#include "Platform/Direct3D12/D3D12Api.h"

#include <string>

namespace vanto::crossplatform
{
	class RenderPlatform;
}

namespace vanto::dx12
{
	class Heap
	{
	public:
		Heap() = default;
		Heap(const Heap &) = delete;
		Heap &operator=(const Heap &) = delete;

		// (Re)creates the heap; the one held before goes to the platform's
		// deferred release.
		void Restore(crossplatform::RenderPlatform *renderPlatform, int count, D3D12_DESCRIPTOR_HEAP_TYPE type, const char *name,
					 bool shaderVisible);
		// Advances both handles by n descriptors. Past the capacity the heap
		// warns and stays on its last descriptor, so callers never write
		// beyond its end.
		void Offset(int n);
		D3D12_CPU_DESCRIPTOR_HANDLE GetCpuHandle() const { return cpuHandle; }
		D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHandle() const { return gpuHandle; }
		// Descriptor index counted from the start, whatever the position.
		D3D12_CPU_DESCRIPTOR_HANDLE GetCpuHandleAt(unsigned index) const;
		ID3D12DescriptorHeap *GetHeap() const { return heap; }
		int GetCount() const { return count; }
		int GetCapacity() const { return capacity; }
		const std::string &GetName() const { return name; }
		void Reset();
		void Release(crossplatform::RenderPlatform *renderPlatform);

	private:
		void MoveTo(int index);

		ID3D12DescriptorHeap *heap = nullptr;
		D3D12_CPU_DESCRIPTOR_HANDLE cpuHandle = {};
		D3D12_GPU_DESCRIPTOR_HANDLE gpuHandle = {};
		unsigned increment = 0;
		int capacity = 0;
		int count = 0;
		bool shaderVisible = false;
		std::string name;
	};
}
