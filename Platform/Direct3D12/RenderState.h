#pragma once
// A blend, depth-stencil, rasterizer or render-target-format state as the
// Direct3D 12 descriptions that pipeline states are built from. Constructed
// with the Direct3D defaults; the platform's CreateRenderState fills the
// description of the state's kind.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/RenderState.h"

namespace vanto::dx12
{
	// The render-target formats of a pipeline: how many targets, and each format.
	struct D3D12_RENDER_TARGET_FORMAT_DESC
	{
		int32_t count = 0;
		DXGI_FORMAT formats[8] = {};
	};

	// The Direct3D 12 default descriptions.
	D3D12_BLEND_DESC DefaultBlendDesc();
	D3D12_RASTERIZER_DESC DefaultRasterizerDesc(bool frontCounterClockwise);
	D3D12_DEPTH_STENCIL_DESC DefaultDepthStencilDesc();

	class RenderState final : public crossplatform::RenderState
	{
	public:
		RenderState();

		// Builds the description of desc's kind; false for a kind it does not know.
		bool Describe(const crossplatform::RenderStateDesc &desc);

		D3D12_BLEND_DESC blendDesc;
		D3D12_RASTERIZER_DESC rasterizerDesc;
		D3D12_DEPTH_STENCIL_DESC depthStencilDesc;
		D3D12_RENDER_TARGET_FORMAT_DESC renderTargetFormats;
	};
}
