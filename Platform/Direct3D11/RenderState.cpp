#include "Platform/Direct3D11/RenderState.h"
#include "Platform/Direct3D11/Conversions.h"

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
		D3D11_BLEND_DESC d = {};
		d.AlphaToCoverageEnable = desc.AlphaToCoverageEnable;
		d.IndependentBlendEnable = desc.IndependentBlendEnable;
		// A count beyond the eight targets of the description (from a file) is cut there.
		const int count = std::clamp(desc.numRTs, 0, 8);
		for (int i = 0; i < count; ++i)
		{
			const crossplatform::RTBlendDesc &s = desc.RenderTarget[i];
			D3D11_RENDER_TARGET_BLEND_DESC &t = d.RenderTarget[i];
			t.BlendEnable = s.blendOperation != crossplatform::BlendOperation::NONE || s.blendOperationAlpha != crossplatform::BlendOperation::NONE;
			t.BlendOp = ToD3D11BlendOperation(s.blendOperation);
			t.BlendOpAlpha = ToD3D11BlendOperation(s.blendOperationAlpha);
			t.SrcBlend = ToD3D11Blend(s.SrcBlend);
			t.DestBlend = ToD3D11Blend(s.DestBlend);
			t.SrcBlendAlpha = ToD3D11Blend(s.SrcBlendAlpha);
			t.DestBlendAlpha = ToD3D11Blend(s.DestBlendAlpha);
			t.RenderTargetWriteMask = s.RenderTargetWriteMask;
		}
		return d;
	}

	D3D11_DEPTH_STENCIL_DESC ToD3D11DepthStencilDesc(const crossplatform::DepthStencilDesc &desc)
	{
		D3D11_DEPTH_STENCIL_DESC d = {};
		d.DepthEnable = desc.test;
		d.DepthWriteMask = desc.write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
		d.DepthFunc = ToD3D11Comparison(desc.comparison);
		d.StencilEnable = FALSE;
		d.StencilReadMask = 255;
		d.StencilWriteMask = 255;
		d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
		d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
		return d;
	}
}
