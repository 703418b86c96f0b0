/*
 * Builds the blend, rasterizer, depth-stencil and target-format descriptions that go into a
 * Direct3D 12 pipeline. The constructor fills the first three with defaults, and Describe then
 * replaces just the one of the given kind, so the others keep what they held. Describe may be
 * called again: a known kind has its description rebuilt, not added to.
 */
#include "Platform/Direct3D12/RenderState.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Dxgi/D3DDescriptions.h"

#include <algorithm>

namespace vanto::dx12
{
	using namespace crossplatform;

	D3D12_BLEND_DESC DefaultBlendDesc()
	{
		D3D12_BLEND_DESC d = {};
		for (D3D12_RENDER_TARGET_BLEND_DESC &t : d.RenderTarget)
		{
			// Source times one plus destination times zero writes the source unchanged. The factor
			// and operation enumerations start at 1, so fields left at zero would name nothing.
			t.SrcBlend = t.SrcBlendAlpha = D3D12_BLEND_ONE;
			t.DestBlend = t.DestBlendAlpha = D3D12_BLEND_ZERO;
			t.BlendOp = t.BlendOpAlpha = D3D12_BLEND_OP_ADD;
			t.LogicOp = D3D12_LOGIC_OP_NOOP;
			t.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
		}
		return d;
	}

	D3D12_RASTERIZER_DESC DefaultRasterizerDesc(bool frontCounterClockwise)
	{
		D3D12_RASTERIZER_DESC d = {};
		d.FillMode = D3D12_FILL_MODE_SOLID;
		d.CullMode = D3D12_CULL_MODE_BACK;
		d.FrontCounterClockwise = frontCounterClockwise;
		d.DepthClipEnable = TRUE;
		d.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
		return d;
	}

	D3D12_DEPTH_STENCIL_DESC DefaultDepthStencilDesc()
	{
		D3D12_DEPTH_STENCIL_DESC d = {};
		d.DepthEnable = TRUE;
		d.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
		d.DepthFunc = D3D12_COMPARISON_FUNC_LESS;
		d.StencilReadMask = d.StencilWriteMask = 0xFF;
		const D3D12_DEPTH_STENCILOP_DESC face = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
												 D3D12_COMPARISON_FUNC_ALWAYS};
		d.FrontFace = d.BackFace = face;
		return d;
	}

	// A state object's own defaults take counter-clockwise front faces.
	RenderState::RenderState()
		: blendDesc(DefaultBlendDesc()), rasterizerDesc(DefaultRasterizerDesc(true)), depthStencilDesc(DefaultDepthStencilDesc())
	{
	}

	bool RenderState::Describe(const RenderStateDesc &d)
	{
		// Kept even when the kind turns out to be unknown and false is returned.
		desc = d;
		type = d.type;
		switch (d.type)
		{
		case RenderStateType::BLEND:
		{
			blendDesc = dxgi::ToBlendDesc<D3D12_BLEND_DESC>(d.blend, ToD3D12Blend, ToD3D12BlendOp);
			// The described targets use no logic operation.
			for (int i = 0; i < std::clamp(d.blend.numRTs, 0, 8); ++i)
				blendDesc.RenderTarget[i].LogicOp = D3D12_LOGIC_OP_NOOP;
			return true;
		}
		case RenderStateType::DEPTH:
			// Clearing drops the default stencil masks and face operations too; with StencilEnable
			// FALSE they are not used.
			depthStencilDesc = {};
			depthStencilDesc.DepthEnable = d.depth.test;
			depthStencilDesc.DepthWriteMask = d.depth.write ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
			depthStencilDesc.DepthFunc = ToD3D12Comparison(d.depth.comparison);
			depthStencilDesc.StencilEnable = FALSE;
			return true;
		case RenderStateType::RASTERIZER:
			rasterizerDesc = {};
			rasterizerDesc.FillMode = ToD3D12FillMode(d.rasterizer.polygonMode);
			rasterizerDesc.CullMode = ToD3D12CullMode(d.rasterizer.cullFaceMode);
			rasterizerDesc.FrontCounterClockwise = d.rasterizer.frontFace == FrontFace::COUNTERCLOCKWISE;
			rasterizerDesc.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
			return true;
		case RenderStateType::RTFORMAT:
			// Starting from an empty struct keeps count from adding up over repeated calls. A
			// format stays at its own index, and zero entries are skipped.
			renderTargetFormats = {};
			for (int i = 0; i < 8; ++i)
				if (d.rtFormat.formats[i] != 0)
				{
					renderTargetFormats.formats[i] = RenderTargetFormatToDxgi(d.rtFormat.formats[i]);
					renderTargetFormats.count++;
				}
			return true;
		default:
			return false;
		}
	}
}
