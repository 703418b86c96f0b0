/*
 * Gives each Apply within a frame its own slot in an upload buffer, because the GPU reads
 * constants when the commands run and a rewritten slot would change draws already recorded. There
 * is one buffer, one descriptor heap and one list of views for each of kFrames frames, with all
 * views written at creation. Apply fills the next slot, and AsD3D12ConstantBuffer then returns the
 * view of the latest one. A new frame index starts again at slot 0, which relies on the GPU having
 * finished the frame that used that buffer kFrames earlier.
 */
#include "Platform/Direct3D12/PlatformConstantBuffer.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/Reports.h"

#include <algorithm>
#include <cstring>

namespace vanto::dx12
{
	PlatformConstantBuffer::~PlatformConstantBuffer() { InvalidateDeviceObjects(); }

	void PlatformConstantBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, size_t size, const void *)
	{
		renderPlatform = r;
		// Rounds up to whole alignment units: 1 byte gives 1, kAlignment + 1 bytes give 2, and 0
		// gives 0.
		units = uint32_t((size + kAlignment - 1) / kAlignment);
		InvalidateDeviceObjects();
		if (r)
			CreateBuffers(r);
	}

	void PlatformConstantBuffer::CreateBuffers(crossplatform::RenderPlatform *r)
	{
		ID3D12Device *device = static_cast<ID3D12Device *>(r->AsD3D12Device());
		const uint32_t slotSize = GetSlotSize();
		if (!device || slotSize == 0)
			return;
		// Rounded down, so the last slot ends inside the buffer. The zero check above protects
		// this division.
		maxApplies = kRingBytes / slotSize;
		const CD3DX12_HEAP_PROPERTIES upload(D3D12_HEAP_TYPE_UPLOAD);
		const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(kRingBytes);
		for (int f = 0; f < kFrames; ++f)
		{
			// Not shader-visible: these descriptors serve as copy sources, which Direct3D requires
			// to lie in a CPU-only heap.
			heaps[f].Restore(r, int(maxApplies), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "CBHeap", false);
			views[f].assign(maxApplies, D3D12_CPU_DESCRIPTOR_HANDLE{});
			// Direct3D requires resources in an upload heap to start in the generic read state.
			if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &bufferDesc,
																	   D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_ID3D12Resource,
																	   reinterpret_cast<void **>(&uploadBuffers[f]))))
			{
				uploadBuffers[f] = nullptr;
				continue;
			}
			BookVideoMemory(device, uploadBuffers[f], r->GetMemoryInterface(), "ConstantBufferUpload");
			const D3D12_GPU_VIRTUAL_ADDRESS base = uploadBuffers[f]->GetGPUVirtualAddress();
			for (uint32_t k = 0; k < maxApplies; ++k)
			{
				views[f][k] = heaps[f].GetCpuHandleAt(k);
				D3D12_CONSTANT_BUFFER_VIEW_DESC view = {};
				// Slot k of the buffer and descriptor k of the heap belong together: with 512-byte
				// slots, view 3 starts at base + 1536.
				view.BufferLocation = base + D3D12_GPU_VIRTUAL_ADDRESS(slotSize) * k;
				view.SizeInBytes = slotSize;
				device->CreateConstantBufferView(&view, views[f][k]);
			}
		}
	}

	void PlatformConstantBuffer::InvalidateDeviceObjects()
	{
		auto *platform = dynamic_cast<RenderPlatform *>(renderPlatform);
		for (int f = 0; f < kFrames; ++f)
		{
			heaps[f].Release(renderPlatform);
			if (uploadBuffers[f])
			{
				if (platform)
					platform->DeferRelease(uploadBuffers[f], "ConstantBufferUpload");
				else
					uploadBuffers[f]->Release();
			}
			uploadBuffers[f] = nullptr;
			views[f].clear();
		}
		// With no slots left, Apply refuses until CreateBuffers has run again, and applies at 0
		// makes IsAppliedThisFrame false.
		maxApplies = 0;
		currentFrameIndex = -1;
		applies = 0;
	}

	void PlatformConstantBuffer::Apply(crossplatform::DeviceContext &deviceContext, size_t size, const void *addr)
	{
		// The frame index comes from the context here but from renderPlatform when the view is
		// asked for, so both must name the same platform.
		const int frameIndex = deviceContext.renderPlatform ? deviceContext.renderPlatform->GetFrameIndex() : 0;
		if (frameIndex != currentFrameIndex)
		{
			currentFrameIndex = frameIndex;
			applies = 0;
		}
		if (applies >= maxApplies)
		{
			VANTO_BREAK_ONCE("This ConstantBuffer reached its maximum apply count");
			return;
		}
		const uint32_t slotSize = GetSlotSize();
		const size_t offset = size_t(slotSize) * applies;
		ID3D12Resource *buffer = uploadBuffers[frameIndex % kFrames];
		uint8_t *mapped = nullptr;
		// An empty range tells the driver that the CPU will not read the mapped memory.
		const CD3DX12_RANGE nothingRead(0, 0);
		if (buffer && SUCCEEDED(buffer->Map(0, &nothingRead, reinterpret_cast<void **>(&mapped))) && mapped)
		{
			// Zeroed first, so a source shorter than the slot leaves no values from an earlier
			// frame behind it; a longer one is cut at the slot's end.
			std::memset(mapped + offset, 0, slotSize);
			if (addr)
				std::memcpy(mapped + offset, addr, std::min(size, size_t(slotSize)));
			const CD3DX12_RANGE written(offset, offset + slotSize);
			buffer->Unmap(0, &written);
		}
		applies++;
	}

	bool PlatformConstantBuffer::IsAppliedThisFrame() const
	{
		const int frameIndex = renderPlatform ? renderPlatform->GetFrameIndex() : 0;
		return applies > 0 && frameIndex == currentFrameIndex && views[frameIndex % kFrames].size() >= applies;
	}

	D3D12_CPU_DESCRIPTOR_HANDLE PlatformConstantBuffer::AsD3D12ConstantBuffer()
	{
		const int frameIndex = renderPlatform ? renderPlatform->GetFrameIndex() : 0;
		if (applies == 0 || frameIndex != currentFrameIndex || views[frameIndex % kFrames].size() < applies)
		{
			VANTO_BREAK("We must apply this cb first");
			return {};
		}
		// applies already counts the latest slot, so after three applies this is view 2.
		return views[frameIndex % kFrames][applies - 1];
	}
}
