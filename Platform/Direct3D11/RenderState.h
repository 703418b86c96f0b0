#pragma once
// A blend or depth-stencil state of the engine on Direct3D 11. The platform
// fills it (CreateRenderState) and binds it (SetRenderState).
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/RenderState.h"

namespace vanto::dx11
{
	class RenderState : public crossplatform::RenderState
	{
	public:
		~RenderState() override;
		ID3D11DepthStencilState *depthStencilState = nullptr; // owned
		ID3D11BlendState *blendState = nullptr;               // owned
	};

	// The Direct3D descriptions of the engine's ones.
	D3D11_BLEND_DESC ToD3D11BlendDesc(const crossplatform::BlendDesc &desc);
	D3D11_DEPTH_STENCIL_DESC ToD3D11DepthStencilDesc(const crossplatform::DepthStencilDesc &desc);
}
