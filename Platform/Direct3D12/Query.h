#pragma once
// A GPU query over a ring of six: the timestamp written at End, or the
// samples counted between Begin and End of an occlusion query, is resolved
// into a read-back buffer and read six GetData calls later, without waiting.
// The disjoint query answers the device's timestamp frequency at once.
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
		void *mapped = nullptr;
		uint64_t lastValue = 0;
		bool counting = false; // an occlusion query is begun at the current index
	};
}
