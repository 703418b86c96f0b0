/*
 * Keeps one block of CPU data and turns each update of it into a recorded copy to the GPU buffer.
 * GetBuffer hands out the block and marks an update pending; Apply or ApplyAsUnorderedAccessView
 * records its upload to copy number copiesUsed; taking a view then returns that copy's view,
 * advances copiesUsed and clears the mark. The calls must come in that order, since upload and
 * view find their copy through the same counter. currentState carries the GPU buffer's resource
 * state between them. Results come back by CopyToReadBuffer, then OpenReadBuffer and
 * CloseReadBuffer in a later frame.
 */
#include "Platform/Direct3D12/PlatformStructuredBuffer.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		constexpr int kFrames = RenderPlatform::kFrameCount;
		// Sizes are worked out in 64 bits and held to this bound, so the 32-bit word counts in the
		// views cannot wrap.
		constexpr int64_t kLargestBuffer = std::numeric_limits<int32_t>::max();

		// Adding kFrames before the second remainder keeps the slot in range for negative frames:
		// with three frames, -1 gives (-1 + 3) % 3 = 2, and 7 gives 1.
		size_t FrameSlot(int64_t frame) { return size_t(((frame % kFrames) + kFrames) % kFrames); }
	}

	PlatformStructuredBuffer::~PlatformStructuredBuffer() { PlatformStructuredBuffer::InvalidateDeviceObjects(); }

	// Null both when no platform is set and when it is not a Direct3D 12 one, so one test covers
	// both.
	RenderPlatform *PlatformStructuredBuffer::Platform() const { return dynamic_cast<RenderPlatform *>(renderPlatform); }

	// The caller owns the reference it gets. Null means no platform, no device or a refused
	// allocation.
	ID3D12Resource *PlatformStructuredBuffer::MakeBuffer(D3D12_HEAP_TYPE heapType, uint64_t bytes, D3D12_RESOURCE_FLAGS flags,
														 D3D12_RESOURCE_STATES state, const char *debugName) const
	{
		auto *device = renderPlatform ? static_cast<ID3D12Device *>(renderPlatform->AsD3D12Device()) : nullptr;
		ID3D12Resource *buffer = nullptr;
		if (!device)
			return nullptr;
		const CD3DX12_HEAP_PROPERTIES heap(heapType);
		const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(bytes, flags);
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
																  reinterpret_cast<void **>(&buffer))))
			return nullptr;
		SetDebugName(buffer, debugName);
		BookVideoMemory(device, buffer, renderPlatform->GetMemoryInterface(), debugName);
		return buffer;
	}

	// Rebuilds everything for ct elements of unitSize bytes, times the current number of copies,
	// which a growing Upload has raised beforehand. For 1000 elements of 64 bytes and 2 copies,
	// copySize is 64000, totalSize is 128000 and, with three frames, the upload buffer takes
	// 384000 bytes.
	void PlatformStructuredBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, int ct, int unitSize, bool isComputable, bool read,
														void *data)
	{
		InvalidateDeviceObjects();
		renderPlatform = r;
		count = ct;
		stride = unitSize;
		copySize = int64_t(ct) * unitSize;
		totalSize = copySize * copies;
		cpu_read = read;
		computable = isComputable;
		if (ct <= 0 || unitSize <= 0 || totalSize <= 0 || unitSize % 4 != 0)
		{
			if (unitSize % 4 != 0)
				VANTO_WARN << "A structured buffer's element of " << unitSize << " bytes is not whole 32-bit words; nothing is made." << std::endl;
			VANTO_WARN << "The size of a Structured Buffer can not be 0 \n" << std::flush;
			// The old device objects are already gone here, and with cpuData empty GetBuffer gives
			// null and SetData returns at once.
			totalSize = copySize = 0;
			return;
		}
		// The bound is put on the upload buffer, the largest of them, since it holds every copy
		// once per frame.
		if (totalSize * kFrames > kLargestBuffer || !Platform())
		{
			VANTO_WARN << "A structured buffer of " << totalSize << " bytes is more than one buffer takes; nothing is made." << std::endl;
			totalSize = copySize = 0;
			return;
		}
		currentState = computable ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS : kReadState;
		const D3D12_RESOURCE_FLAGS flags = computable ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
		gpuBuffer = MakeBuffer(D3D12_HEAP_TYPE_DEFAULT, uint64_t(totalSize), flags, currentState, "GPU_SB");
		uploadBuffer = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, uint64_t(totalSize) * kFrames, D3D12_RESOURCE_FLAG_NONE,
								  D3D12_RESOURCE_STATE_GENERIC_READ, "CPU_SB");
		// New read-back buffers hold no results, so stamps left from the old ones must not let
		// OpenReadBuffer map them.
		std::fill(std::begin(readCopyFrames), std::end(readCopyFrames), int64_t(-1));
		if (read)
			for (ID3D12Resource *&buffer : readBuffers)
				buffer = MakeBuffer(D3D12_HEAP_TYPE_READBACK, uint64_t(copySize), D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_COPY_DEST,
									"READ_SB");
		cpuData.assign(size_t(copySize), 0);
		if (data)
		{
			std::memcpy(cpuData.data(), data, size_t(copySize));
			WriteFirstCopy(nullptr, data);
		}

		auto *device = static_cast<ID3D12Device *>(r->AsD3D12Device());
		srvHeap.Restore(r, copies, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "SBSrvHeap", false);
		// Our shaders read and write structured buffers as byte-address
		// buffers: the views are raw, in 32-bit words.
		const UINT words = UINT(count) * UINT(stride) / 4;
		for (int j = 0; j < copies && gpuBuffer; ++j)
		{
			D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
			srv.Format = DXGI_FORMAT_R32_TYPELESS;
			srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
			srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
			// Copy j starts j * words into the buffer: with 64000 bytes a copy, words is 16000 and
			// copy 2 begins at word 32000. The view lands at srvHandles[j], the index TakeView
			// relies on.
			srv.Buffer = {UINT64(j) * words, words, 0, D3D12_BUFFER_SRV_FLAG_RAW};
			srvHandles.push_back(srvHeap.GetCpuHandle());
			device->CreateShaderResourceView(gpuBuffer, &srv, srvHeap.GetCpuHandle());
			srvHeap.Offset(1);
		}
		// Without these views uavHandles stays empty, and AsD3D12UnorderedAccessView gives null.
		if (!computable)
			return;
		uavHeap.Restore(r, copies, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "SBUavHeap", false);
		for (int j = 0; j < copies && gpuBuffer; ++j)
		{
			D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
			uav.Format = DXGI_FORMAT_R32_TYPELESS;
			uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
			uav.Buffer = {UINT64(j) * words, words, 0, 0, D3D12_BUFFER_UAV_FLAG_RAW};
			uavHandles.push_back(uavHeap.GetCpuHandle());
			device->CreateUnorderedAccessView(gpuBuffer, nullptr, &uav, uavHeap.GetCpuHandle());
			uavHeap.Offset(1);
		}
	}

	// Leaves copies alone, so a buffer that has grown keeps its number of copies when it is
	// restored.
	void PlatformStructuredBuffer::InvalidateDeviceObjects()
	{
		RenderPlatform *platform = Platform();
		// Unmapping needs the read-back buffer still in place, so it comes before the loop that
		// lets go of it.
		UnmapRead();
		cpuData.clear();
		srvHeap.Release(renderPlatform);
		uavHeap.Release(renderPlatform);
		srvHandles.clear();
		uavHandles.clear();
		ID3D12Resource **all[] = {&uploadBuffer, &gpuBuffer, &readBuffers[0], &readBuffers[1], &readBuffers[2]};
		const char *names[] = {"CPU_SB", "GPU_SB", "READ_SB", "READ_SB", "READ_SB"};
		for (size_t i = 0; i < std::size(all); ++i)
		{
			// Recorded commands may still name these buffers, so the platform holds them for some
			// frames; without a platform they are released at once.
			if (platform)
				platform->DeferRelease(*all[i], names[i]);
			else
				SafeRelease(*all[i]);
			*all[i] = nullptr;
		}
		pendingUpload = false;
	}

	void PlatformStructuredBuffer::WriteFirstCopy(DeviceContext *deviceContext, const void *data)
	{
		RenderPlatform *platform = Platform();
		// RestoreDeviceObjects has no context to pass, so the platform's current list is used; it
		// has checked by then that there is a platform.
		auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext ? deviceContext->platform_context : platform->AsD3D12CommandList());
		if (!gpuBuffer || !list)
			return;
		// A staging buffer of its own: the upload buffer's regions may still be
		// waiting to be copied by this frame's commands.
		ID3D12Resource *staging = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, uint64_t(copySize), D3D12_RESOURCE_FLAG_NONE,
											 D3D12_RESOURCE_STATE_GENERIC_READ, "SB_Staging");
		void *mapped = nullptr;
		const CD3DX12_RANGE nothing(0, 0);
		if (!staging || FAILED(staging->Map(0, &nothing, &mapped)) || !mapped)
		{
			SafeRelease(staging);
			return;
		}
		std::memcpy(mapped, data, size_t(copySize));
		staging->Unmap(0, nullptr);
		// Flushed at once, because the copy recorded next must find the buffer in the copy state.
		// The second transition goes back to currentState, so the member stays true.
		platform->ResourceTransition(gpuBuffer, currentState, D3D12_RESOURCE_STATE_COPY_DEST, true);
		list->CopyBufferRegion(gpuBuffer, 0, staging, 0, UINT64(copySize));
		platform->ResourceTransition(gpuBuffer, D3D12_RESOURCE_STATE_COPY_DEST, currentState, true);
		// The GPU reads the staging buffer only when the list is executed, so it cannot be
		// released here.
		platform->DeferRelease(staging, "SB_Staging");
	}

	void PlatformStructuredBuffer::StartFrame(DeviceContext &deviceContext)
	{
		// Only the first call in a frame resets the count; a reset later on would send a second
		// update over the copy an earlier draw reads.
		if (deviceContext.frameNumber == lastFrame)
			return;
		lastFrame = deviceContext.frameNumber;
		copiesUsed = 0;
	}

	void PlatformStructuredBuffer::Apply(DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name)
	{
		crossplatform::PlatformStructuredBuffer::Apply(deviceContext, effect, name);
		StartFrame(deviceContext);
		// Upload leaves pendingUpload set, so applying again before a view is taken writes the
		// same copy once more.
		if (pendingUpload)
			Upload(deviceContext);
	}

	void PlatformStructuredBuffer::ApplyAsUnorderedAccessView(DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name)
	{
		crossplatform::PlatformStructuredBuffer::ApplyAsUnorderedAccessView(deviceContext, effect, name);
		StartFrame(deviceContext);
		if (pendingUpload)
			Upload(deviceContext);
	}

	void *PlatformStructuredBuffer::GetBuffer(DeviceContext &)
	{
		if (pendingUpload)
		{
			VANTO_WARN_ONCE << "You must Apply this SB before calling GetBuffer again! " << std::endl;
			return nullptr;
		}
		if (cpuData.empty())
			return nullptr;
		// The same block is handed out each time and uploaded whole, so a caller that rewrites
		// only some elements keeps the others from the last update.
		pendingUpload = true;
		return cpuData.data();
	}

	void PlatformStructuredBuffer::Upload(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = Platform();
		auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		if (!platform || !gpuBuffer || !uploadBuffer || !list)
			return;
		if (copiesUsed >= copies)
		{
			// From 1 copy the first growth gives 52 and the next 154, so even a buffer updated
			// very often in a frame is rebuilt only a few times.
			const int64_t grown = int64_t(copies) * 2 + 50;
			if (grown * copySize * kFrames > kLargestBuffer)
			{
				VANTO_WARN_ONCE << "Structured buffer: " << grown << " copies are more than one buffer takes." << std::endl;
				return;
			}
			// RestoreDeviceObjects clears cpuData, so the contents are set aside and given back to
			// it as initial data.
			const std::vector<uint8_t> kept = cpuData;
			copies = int(grown);
			VANTO_INFO << "Resizing Structured Buffer(" << copies << ")\n" << std::flush;
			RestoreDeviceObjects(renderPlatform, count, stride, computable, cpu_read, const_cast<uint8_t *>(kept.data()));
			platform->FlushBarriers();
			copiesUsed = 0;
			// What was kept is in copy 0 now, the update to go there.
			pendingUpload = true;
		}
		const uint64_t offset = uint64_t(copiesUsed) * uint64_t(copySize);
		// Worked out after any growth, as totalSize changes with copies. With copySize 64000, 2
		// copies and three frames, the second update of frame 7 goes to 1 * 128000 + 64000 =
		// 192000 in the upload buffer and to 64000 in the GPU buffer.
		const uint64_t region = uint64_t(FrameSlot(deviceContext.frameNumber)) * uint64_t(totalSize);
		uint8_t *mapped = nullptr;
		const CD3DX12_RANGE nothing(0, 0);
		if (FAILED(uploadBuffer->Map(0, &nothing, reinterpret_cast<void **>(&mapped))) || !mapped)
			return;
		std::memcpy(mapped + region + offset, cpuData.data(), size_t(copySize));
		uploadBuffer->Unmap(0, nullptr);
		platform->ResourceTransition(gpuBuffer, currentState, D3D12_RESOURCE_STATE_COPY_DEST, true);
		list->CopyBufferRegion(gpuBuffer, offset, uploadBuffer, region + offset, uint64_t(copySize));
		platform->ResourceTransition(gpuBuffer, D3D12_RESOURCE_STATE_COPY_DEST, currentState, true);
	}

	D3D12_CPU_DESCRIPTOR_HANDLE *PlatformStructuredBuffer::TakeView(std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> &handles, D3D12_RESOURCE_STATES state)
	{
		if (handles.empty())
			return nullptr;
		if (currentState != state)
		{
			// Only queued here: ApplyContextState flushes it before the draw or dispatch that uses
			// the view.
			if (RenderPlatform *platform = Platform())
				platform->ResourceTransition(gpuBuffer, currentState, state, false);
			currentState = state;
		}
		// Without a pending update the count stands still, so several draws can share one copy.
		if (!pendingUpload)
			return &handles[size_t(LatestCopy())];
		pendingUpload = false;
		if (copiesUsed < copies)
			return &handles[size_t(copiesUsed++)];
		// The count can be at its end here when Upload has refused to grow the buffer.
		VANTO_WARN << "Reached the maximum apply for this SB! \n" << std::flush;
		return &handles[0];
	}

	void *PlatformStructuredBuffer::AsD3D12ShaderResourceView(DeviceContext &) { return TakeView(srvHandles, kReadState); }

	void *PlatformStructuredBuffer::AsD3D12UnorderedAccessView(DeviceContext &, int)
	{
		return TakeView(uavHandles, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
	}

	void PlatformStructuredBuffer::SetData(DeviceContext &deviceContext, void *data)
	{
		if (!data || cpuData.empty())
			return;
		// Takes copySize bytes, so the caller must supply a whole copy. Nothing is left pending,
		// as the GPU copy is recorded at once.
		std::memcpy(cpuData.data(), data, size_t(copySize));
		WriteFirstCopy(&deviceContext, data);
	}

	void PlatformStructuredBuffer::CopyToReadBuffer(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = Platform();
		auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		// Null unless the buffer was restored with read set; then nothing is recorded.
		ID3D12Resource *target = readBuffers[FrameSlot(deviceContext.frameNumber)];
		if (!platform || !gpuBuffer || !target || !list)
			return;
		const D3D12_RESOURCE_STATES before = currentState;
		// Neither kReadState nor the unordered-access state includes the copy-source bit, so the
		// buffer is moved and then put back, and currentState need not change.
		const bool move = (before & D3D12_RESOURCE_STATE_COPY_SOURCE) == 0;
		if (move)
			platform->ResourceTransition(gpuBuffer, before, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		list->CopyBufferRegion(target, 0, gpuBuffer, uint64_t(LatestCopy()) * uint64_t(copySize), uint64_t(copySize));
		readCopyFrames[FrameSlot(deviceContext.frameNumber)] = deviceContext.frameNumber;
		if (move)
			platform->ResourceTransition(gpuBuffer, D3D12_RESOURCE_STATE_COPY_SOURCE, before, true);
	}

	const void *PlatformStructuredBuffer::OpenReadBuffer(DeviceContext &deviceContext)
	{
		// With three frames, the slot of the next frame is also that of two frames back: at frame
		// 10, 11 % 3 = 2, which frame 8 filled.
		const size_t slot = FrameSlot(deviceContext.frameNumber + 1);
		ID3D12Resource *source = readBuffers[slot];
		// A buffer already open is given again rather than mapped twice, so CloseReadBuffer must
		// be called before newer results can be had.
		if (!source || mappedRead)
			return mappedRead;
		// A buffer no copy of an earlier frame has reached holds no results,
		// only the heap's first contents: nothing to read yet.
		if (readCopyFrames[slot] < 0 || readCopyFrames[slot] >= deviceContext.frameNumber)
			return nullptr;
		const CD3DX12_RANGE all(0, SIZE_T(copySize));
		if (FAILED(source->Map(0, &all, &mappedRead)))
			mappedRead = nullptr;
		readFrame = deviceContext.frameNumber;
		return mappedRead;
	}

	void PlatformStructuredBuffer::CloseReadBuffer(DeviceContext &) { UnmapRead(); }

	void PlatformStructuredBuffer::UnmapRead()
	{
		if (!mappedRead)
			return;
		// The buffer that was opened, whatever frame it is now.
		const CD3DX12_RANGE nothing(0, 0);
		if (ID3D12Resource *source = readBuffers[FrameSlot(readFrame + 1)])
			source->Unmap(0, &nothing);
		mappedRead = nullptr;
	}
}
