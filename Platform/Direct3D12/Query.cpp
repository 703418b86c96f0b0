#include "Platform/Direct3D12/Query.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include <algorithm>
#include <cstring>

namespace vanto::dx12
{
	namespace
	{
		constexpr UINT64 kReadBufferBytes = sizeof(uint64_t) * crossplatform::Query::kQueryLatency;

		// The record a disjoint query answers.
		struct DisjointRecord
		{
			uint64_t frequency;
			int32_t disjoint;
		};
	}

	Query::~Query() { InvalidateDeviceObjects(); }

	void Query::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		InvalidateDeviceObjects();
		renderPlatform = r;
		d3dQueryType = ToD3D12QueryType(type);
		isDisjoint = type == crossplatform::QUERY_TIMESTAMP_DISJOINT;
		ID3D12Device *device = r ? static_cast<ID3D12Device *>(r->AsD3D12Device()) : nullptr;
		if (!device)
			return;

		D3D12_QUERY_HEAP_DESC heapDesc = {};
		heapDesc.Type = ToD3D12QueryHeapType(type);
		heapDesc.Count = kQueryLatency;
		if (!VANTO_D3D12_SUCCEEDED(device->CreateQueryHeap(&heapDesc, IID_ID3D12QueryHeap, reinterpret_cast<void **>(&queryHeap))))
			queryHeap = nullptr;

		const CD3DX12_HEAP_PROPERTIES readBack(D3D12_HEAP_TYPE_READBACK);
		const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(kReadBufferBytes);
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&readBack, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST,
																   nullptr, IID_ID3D12Resource, reinterpret_cast<void **>(&readBuffer))))
			readBuffer = nullptr;
		SetDebugName(readBuffer, "QueryReadBuffer");
		BookVideoMemory(device, readBuffer, r->GetMemoryInterface(), "QueryReadBuffer");
	}

	void Query::InvalidateDeviceObjects()
	{
		// The host's list may still hold this frame's timestamp and its resolve
		// into the read buffer: both stay until no frame in flight can use them.
		if (auto *platform = dynamic_cast<RenderPlatform *>(renderPlatform))
		{
			platform->DeferRelease(queryHeap, "QueryHeap");
			platform->DeferRelease(readBuffer, "QueryReadBuffer");
			queryHeap = nullptr;
			readBuffer = nullptr;
		}
		SafeRelease(queryHeap);
		SafeRelease(readBuffer);
		counting = false;
		for (int i = 0; i < kQueryLatency; ++i)
		{
			doneQuery[i] = true;
			gotResults[i] = false;
			slotFrame[i] = -1;
		}
	}

	void Query::Begin(crossplatform::DeviceContext &deviceContext)
	{
		// A timestamp is written at End; an occlusion query counts from here.
		auto *commandList = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		if (d3dQueryType != D3D12_QUERY_TYPE_OCCLUSION || isDisjoint || counting || !commandList || !queryHeap || !readBuffer)
			return;
		countingSlot = SlotOf(deviceContext.frameNumber);
		commandList->BeginQuery(queryHeap, D3D12_QUERY_TYPE_OCCLUSION, UINT(countingSlot));
		counting = true;
	}

	void Query::End(crossplatform::DeviceContext &deviceContext)
	{
		auto *commandList = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		const bool occlusion = d3dQueryType == D3D12_QUERY_TYPE_OCCLUSION;
		// An occlusion query ended without its Begin has counted nothing: it
		// gives no result rather than a count of zero.
		if (!commandList || !queryHeap || !readBuffer || isDisjoint || (occlusion && !counting))
			return;
		const int slot = occlusion ? countingSlot : SlotOf(deviceContext.frameNumber);
		commandList->EndQuery(queryHeap, d3dQueryType, UINT(slot));
		commandList->ResolveQueryData(queryHeap, d3dQueryType, UINT(slot), 1, readBuffer, UINT64(slot) * sizeof(uint64_t));
		counting = false;
		slotFrame[slot] = deviceContext.frameNumber;
		doneQuery[slot] = false;
		gotResults[slot] = true;
	}

	bool Query::GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size)
	{
		if (isDisjoint)
		{
			auto *platform = dynamic_cast<RenderPlatform *>(renderPlatform);
			const DisjointRecord record = {platform ? platform->GetTimestampFrequency() : 0, 0};
			if (data)
				std::memcpy(data, &record, std::min(size, sizeof(record)));
			return true;
		}
		if (!readBuffer)
			return false;
		// The newest entry not read yet whose frame the host has finished: an
		// older one would report a frame long gone.
		int best = -1;
		for (int i = 0; i < kQueryLatency; ++i)
			if (gotResults[i] && !doneQuery[i] && slotFrame[i] >= 0 && slotFrame[i] <= deviceContext.frameNumber - RenderPlatform::kFrameCount &&
				(best < 0 || slotFrame[i] > slotFrame[best]))
				best = i;
		if (best < 0)
			return false;
		uint64_t value = 0;
		if (!ReadSlot(best, value))
			return false;
		// Entries older than the one read are stale now.
		for (int i = 0; i < kQueryLatency; ++i)
			if (slotFrame[i] <= slotFrame[best])
				doneQuery[i] = true;
		if (data)
			std::memcpy(data, &value, std::min(size, sizeof(value)));
		return true;
	}

	crossplatform::QueryAnswer Query::GetFrameData(crossplatform::DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
	{
		if (isDisjoint)
			return GetData(deviceContext, data, size) ? crossplatform::QueryAnswer::Answered : crossplatform::QueryAnswer::Pending;
		const int slot = SlotOf(frame);
		if (!readBuffer || frame < 0 || slotFrame[slot] != frame || !gotResults[slot])
			return crossplatform::QueryAnswer::Gone;
		// The read buffer says nothing of whether the GPU has resolved into it
		// yet: a frame is only read once the host can have no more in flight.
		if (frame > deviceContext.frameNumber - RenderPlatform::kFrameCount)
			return crossplatform::QueryAnswer::Pending;
		uint64_t value = 0;
		if (!ReadSlot(slot, value))
			return crossplatform::QueryAnswer::Pending;
		if (data)
			std::memcpy(data, &value, std::min(size, sizeof(value)));
		return crossplatform::QueryAnswer::Answered;
	}

	bool Query::ReadSlot(int slot, uint64_t &value) const
	{
		void *view = nullptr;
		const CD3DX12_RANGE readRange(size_t(slot) * sizeof(uint64_t), size_t(slot + 1) * sizeof(uint64_t));
		if (FAILED(readBuffer->Map(0, &readRange, &view)) || !view)
			return false;
		std::memcpy(&value, static_cast<const uint8_t *>(view) + size_t(slot) * sizeof(uint64_t), sizeof(value));
		const CD3DX12_RANGE nothingWritten(0, 0);
		readBuffer->Unmap(0, &nothingWritten);
		return true;
	}

	void Query::SetName(const char *name)
	{
		if (queryHeap && name)
			SetDebugName(queryHeap, name);
	}
}
