/*
 * Issues GPU queries into a ring of slots and reads each result some frames later, so that the CPU
 * need not stall. Begin and End pick the slot from the frame number; End notes that frame in
 * slotFrame, by which GetData and GetFrameData find an entry. RestoreDeviceObjects must run first,
 * as it creates the queries and clears the slots.
 */
#include "Platform/Direct3D11/Query.h"
#include "Platform/Direct3D11/NativeHandles.h"
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::dx11
{
	Query::~Query() { InvalidateDeviceObjects(); }

	void Query::RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform)
	{
		InvalidateDeviceObjects();
		auto *device = renderPlatform ? static_cast<ID3D11Device *>(renderPlatform->AsD3D11Device()) : nullptr;
		if (!device)
			return;
		D3D11_QUERY_DESC desc = {};
		desc.Query = ToD3D11QueryType(type);
		desc.MiscFlags = 0;
		for (int i = 0; i < kQueryLatency; ++i)
			if (FAILED(device->CreateQuery(&desc, &queries[i])))
				queries[i] = nullptr;
	}

	void Query::InvalidateDeviceObjects()
	{
		for (ID3D11Query *&query : queries)
			SafeRelease(query);
		Forget();
	}

	// GetData passes over a slot in this state, and its frame of -1 matches no frame that
	// GetFrameData accepts.
	void Query::Forget()
	{
		for (int i = 0; i < kQueryLatency; ++i)
		{
			doneQuery[i] = true;
			gotResults[i] = false;
			slotFrame[i] = -1;
		}
		begunSlot = -1;
	}

	// A query whose creation failed (no device) is skipped: there is nothing to issue.
	void Query::Begin(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		const int slot = SlotOf(deviceContext.frameNumber);
		if (!context || !queries[slot])
			return;
		context->Begin(queries[slot]);
		begunSlot = slot;
	}

	void Query::End(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		// End goes to the slot that Begin used even if the frame number has changed since.
		// Timestamp queries have no Begin, so they take the current frame's slot.
		const int slot = begunSlot >= 0 ? begunSlot : SlotOf(deviceContext.frameNumber);
		begunSlot = -1;
		if (!context || !queries[slot])
			return;
		context->End(queries[slot]);
		slotFrame[slot] = deviceContext.frameNumber;
		doneQuery[slot] = false;
		gotResults[slot] = true;
	}

	bool Query::GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size)
	{
		// Only entries that were ended are asked for: asking for one never
		// issued is an invalid call, which some drivers do not survive.
		int best = -1;
		// At frame 10 the limit is 7: of the ended entries 4 to 9, entry 7 is read, then 4 to 7
		// are marked done, which leaves 8 and 9 for later calls.
		for (int i = 0; i < kQueryLatency; ++i)
			if (gotResults[i] && !doneQuery[i] && slotFrame[i] >= 0 && slotFrame[i] <= deviceContext.frameNumber - kFramesLate &&
				(best < 0 || slotFrame[i] > slotFrame[best]))
				best = i;
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (best < 0 || !context || !queries[best])
			return false;
		if (context->GetData(queries[best], data, UINT(size), 0) != S_OK)
			return false;
		// Entries older than the one read would report a frame long gone.
		for (int i = 0; i < kQueryLatency; ++i)
			if (slotFrame[i] <= slotFrame[best])
				doneQuery[i] = true;
		return true;
	}

	crossplatform::QueryAnswer Query::GetFrameData(crossplatform::DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
	{
		const int slot = SlotOf(frame);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		// Slots are reused: with six of them, frames 7 and 13 share slot 1, so once 13 has ended,
		// 7 is Gone. The done flags are not touched, so an answered frame can be asked for again.
		if (frame < 0 || slotFrame[slot] != frame || !gotResults[slot] || !context || !queries[slot])
			return crossplatform::QueryAnswer::Gone;
		// The device says itself whether the entry is done.
		const HRESULT result = context->GetData(queries[slot], data, UINT(size), 0);
		if (result == S_OK)
			return crossplatform::QueryAnswer::Answered;
		return result == S_FALSE ? crossplatform::QueryAnswer::Pending : crossplatform::QueryAnswer::Gone;
	}

	void Query::SetName(const char *name)
	{
		for (ID3D11Query *query : queries)
			SetDebugObjectName(query, name);
	}
}
