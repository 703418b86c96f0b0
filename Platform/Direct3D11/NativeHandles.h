#pragma once
// The Direct3D 11 objects behind the cross-platform device context and render
// platform, shared by the back end's sources.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::dx11
{
	// The host's immediate context the device context borrows.
	inline ID3D11DeviceContext *ContextOf(crossplatform::DeviceContext &deviceContext)
	{
		return static_cast<ID3D11DeviceContext *>(deviceContext.platform_context);
	}

	// The render platform's device; null without a platform or a Direct3D 11 one.
	inline ID3D11Device *DeviceOf(crossplatform::RenderPlatform *r)
	{
		return static_cast<ID3D11Device *>(r ? r->AsD3D11Device() : nullptr);
	}
}
