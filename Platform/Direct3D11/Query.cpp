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
		{
			doneQuery[i] = true;
			gotResults[i] = false;
			if (FAILED(device->CreateQuery(&desc, &queries[i])))
				queries[i] = nullptr;
		}
	}

	void Query::InvalidateDeviceObjects()
	{
		for (int i = 0; i < kQueryLatency; ++i)
		{
			SafeRelease(queries[i]);
			doneQuery[i] = true;
			gotResults[i] = false;
		}
	}

	// A query whose creation failed (no device) is skipped: there is nothing to issue.
	void Query::Begin(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (context && queries[currFrame])
			context->Begin(queries[currFrame]);
	}

	void Query::End(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (context && queries[currFrame])
			context->End(queries[currFrame]);
		doneQuery[currFrame] = false;
		gotResults[currFrame] = true;
	}

	bool Query::GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size)
	{
		doneQuery[currFrame] = true;
		currFrame = (currFrame + 1) % kQueryLatency;
		// An entry never ended has no result to ask for: asking is an invalid
		// call, which some drivers do not survive.
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context || !queries[currFrame] || !gotResults[currFrame])
			return false;
		const bool ready = context->GetData(queries[currFrame], data, UINT(size), 0) == S_OK;
		if (ready)
			doneQuery[currFrame] = true;
		return ready;
	}

	void Query::SetName(const char *name)
	{
		for (ID3D11Query *query : queries)
			SetDebugObjectName(query, name);
	}
}
