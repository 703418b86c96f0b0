/*
 * Maps the engine's blend and depth-stencil descriptions to Direct3D 11 ones, and releases the two
 * state objects that a RenderState owns.
 */
#include "Platform/Direct3D11/RenderState.h"
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Dxgi/D3DDescriptions.h"

#include <algorithm>

namespace vanto::dx11
{
	RenderState::~RenderState()
	{
		SafeRelease(depthStencilState);
		SafeRelease(blendState);
	}

	D3D11_BLEND_DESC ToD3D11BlendDesc(const crossplatform::BlendDesc &desc)
	{
		return dxgi::ToBlendDesc<D3D11_BLEND_DESC>(desc, ToD3D11Blend, ToD3D11BlendOperation);
	}

	D3D11_DEPTH_STENCIL_DESC ToD3D11DepthStencilDesc(const crossplatform::DepthStencilDesc &desc)
	{
		D3D11_DEPTH_STENCIL_DESC d = {};
		// Direct3D 11 also stops depth writes when the depth test is off, so the write mask below
		// matters only with desc.test set.
		d.DepthEnable = desc.test;
		d.DepthWriteMask = desc.write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
		d.DepthFunc = ToD3D11Comparison(desc.comparison);
		// With stencil off, the masks and face operations below have no effect.
		d.StencilEnable = FALSE;
		d.StencilReadMask = 255;
		d.StencilWriteMask = 255;
		d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
		d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
		return d;
	}
}
