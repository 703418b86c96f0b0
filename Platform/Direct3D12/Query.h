#pragma once
// A GPU query over a ring of six slots, one per frame number: the timestamp
// written at End, or the samples counted between Begin and End of an
// occlusion query, is resolved into a read-back buffer, and GetData reads the
// newest entry of a frame at least kFrameCount frames old (the host runs no
// more frames in flight), without waiting. The disjoint query answers the
// device's timestamp frequency at once.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/Query.h"

#include <cstdint>

namespace vanto::dx12
{
	class Query final : public crossplatform::Query
	{
	public:
		explicit Query(crossplatform::QueryType queryType) : crossplatform::Query(queryType) {}
		~Query() override;

		VANTO_QUERY_OVERRIDES
		void SetName(const char *name) override;

	private:
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		ID3D12QueryHeap *queryHeap = nullptr;
		D3D12_QUERY_TYPE d3dQueryType = D3D12_QUERY_TYPE_OCCLUSION;
		bool isDisjoint = false;
		ID3D12Resource *readBuffer = nullptr;
		bool counting = false; // an occlusion query is begun at countingSlot
		int countingSlot = 0;
		int64_t slotFrame[kQueryLatency] = {}; // the frame each slot's entry belongs to, -1 for none

		// Copies one slot's value out of the read buffer; false when it cannot be mapped.
		bool ReadSlot(int slot, uint64_t &value) const;
		static int SlotOf(int64_t frameNumber) { return int(((frameNumber % kQueryLatency) + kQueryLatency) % kQueryLatency); }
	};
}
