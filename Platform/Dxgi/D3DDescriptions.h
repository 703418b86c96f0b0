#pragma once
// The engine's layout, blend and sampler descriptions as Direct3D
// descriptions. Direct3D 11's and 12's descriptions have the same fields under
// other type names, so one conversion serves both; the caller passes its API's
// value conversions.
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/Dxgi/PixelFormats.h"

#include <algorithm>
#include <cfloat>

namespace vanto::dxgi
{
	// semanticName must outlive the element; the classes are the API's own
	// per-vertex and per-instance values.
	template <class Element, class SlotClass>
	Element ToInputElement(const crossplatform::LayoutDesc &d, const char *semanticName, SlotClass perVertex, SlotClass perInstance)
	{
		Element e = {};
		e.SemanticName = semanticName;
		e.SemanticIndex = unsigned(d.semanticIndex);
		e.Format = ToDxgiFormat(d.format);
		e.InputSlot = unsigned(d.inputSlot);
		e.AlignedByteOffset = unsigned(d.alignedByteOffset);
		e.InputSlotClass = d.perInstance ? perInstance : perVertex;
		e.InstanceDataStepRate = unsigned(d.instanceDataStepRate);
		return e;
	}

	// A target counts as blending when either operation is not NONE. A count
	// beyond the eight targets of the description (from a file) is cut there;
	// the targets past the count stay zero.
	template <class Desc, class ToBlend, class ToOperation>
	Desc ToBlendDesc(const crossplatform::BlendDesc &desc, ToBlend toBlend, ToOperation toOperation)
	{
		Desc d = {};
		d.AlphaToCoverageEnable = desc.AlphaToCoverageEnable;
		d.IndependentBlendEnable = desc.IndependentBlendEnable;
		const int count = std::clamp(desc.numRTs, 0, 8);
		for (int i = 0; i < count; ++i)
		{
			const crossplatform::RTBlendDesc &s = desc.RenderTarget[i];
			auto &t = d.RenderTarget[i];
			t.BlendEnable = s.blendOperation != crossplatform::BlendOperation::NONE || s.blendOperationAlpha != crossplatform::BlendOperation::NONE;
			t.BlendOp = toOperation(s.blendOperation);
			t.BlendOpAlpha = toOperation(s.blendOperationAlpha);
			t.SrcBlend = toBlend(s.SrcBlend);
			t.DestBlend = toBlend(s.DestBlend);
			t.SrcBlendAlpha = toBlend(s.SrcBlendAlpha);
			t.DestBlendAlpha = toBlend(s.DestBlendAlpha);
			t.RenderTargetWriteMask = s.RenderTargetWriteMask;
		}
		return d;
	}

	// Anisotropy 16 where the filter asks for it, every mip; never is the
	// API's comparison that the filter ignores.
	template <class Desc, class ToFilter, class ToAddress, class Comparison>
	Desc ToSamplerDesc(const crossplatform::SamplerStateDesc &desc, ToFilter toFilter, ToAddress toAddress, Comparison never)
	{
		Desc d = {};
		d.Filter = toFilter(desc.filtering);
		d.AddressU = toAddress(desc.addressU);
		d.AddressV = toAddress(desc.addressV);
		d.AddressW = toAddress(desc.addressW);
		d.MipLODBias = 0.0f;
		d.MaxAnisotropy = 16;
		d.ComparisonFunc = never;
		d.MinLOD = 0.0f;
		d.MaxLOD = FLT_MAX;
		return d;
	}
}
