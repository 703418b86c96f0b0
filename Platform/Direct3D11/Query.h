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
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) override;
		void InvalidateDeviceObjects() override;
		void Begin(crossplatform::DeviceContext &deviceContext) override;
		void End(crossplatform::DeviceContext &deviceContext) override;
		// Advances the ring and reads its new entry without waiting; false,
		// with the destination untouched, while that result is not there or
		// the entry was never issued.
		bool GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size) override;
		void SetName(const char *name) override;

		ID3D11Query *queries[kQueryLatency] = {}; // owned
	};
}
