#pragma once
// A GPU query on Direct3D 11: a ring of six queries, so that a result is
// read five cycles after it was issued, when the GPU has normally finished.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/Query.h"

namespace vanto::dx11
{
	class Query : public crossplatform::Query
	{
	public:
		explicit Query(crossplatform::QueryType queryType) : crossplatform::Query(queryType) {}
		~Query() override;
		// GetData advances the ring and reads its new entry without waiting;
		// false, with the destination untouched, while that result is not
		// there or the entry was never issued.
		VANTO_QUERY_OVERRIDES
		void SetName(const char *name) override;

		ID3D11Query *queries[kQueryLatency] = {}; // owned
	};
}
