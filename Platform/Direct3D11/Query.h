#pragma once
// A GPU query on Direct3D 11 over a ring of six slots, one per frame number:
// GetData reads, without waiting, the newest entry of a frame at least
// kFramesLate frames old, when the GPU has normally finished it.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/Query.h"

#include <cstdint>

namespace vanto::dx11
{
	class Query : public crossplatform::Query
	{
	public:
		// DXGI queues at most three frames by default, as many as the other
		// back ends keep in flight.
		static constexpr int kFramesLate = 3;

		explicit Query(crossplatform::QueryType queryType) : crossplatform::Query(queryType) {}
		~Query() override;
		// GetData reads the newest entry of a frame kFramesLate or more frames
		// before the context's and makes the older ones stale; false, with
		// the destination untouched, while that result is not there or no
		// such entry was issued.
		VANTO_QUERY_OVERRIDES
		void SetName(const char *name) override;

		ID3D11Query *queries[kQueryLatency] = {}; // owned

	private:
		int begunSlot = -1;						// the slot a Begin without its End yet used
		int64_t slotFrame[kQueryLatency] = {}; // the frame each slot's entry belongs to, -1 for none

		void Forget();
		static int SlotOf(int64_t frameNumber) { return int(((frameNumber % kQueryLatency) + kQueryLatency) % kQueryLatency); }
	};
}
