#include "Platform/Direct3D11/SamplerState.h"
#include "Platform/Direct3D11/Conversions.h"

#include <cfloat>

namespace vanto::dx11
{
	SamplerState::~SamplerState() { InvalidateDeviceObjects(); }

	void SamplerState::InvalidateDeviceObjects() { SafeRelease(sampler); }

	D3D11_SAMPLER_DESC ToD3D11SamplerDesc(const crossplatform::SamplerStateDesc &desc)
	{
		D3D11_SAMPLER_DESC d = {};
		d.Filter = ToD3D11Filter(desc.filtering);
		d.AddressU = ToD3D11AddressMode(desc.addressU);
		d.AddressV = ToD3D11AddressMode(desc.addressV);
		d.AddressW = ToD3D11AddressMode(desc.addressW);
		d.MipLODBias = 0.0f;
		d.MaxAnisotropy = 16;
		d.ComparisonFunc = D3D11_COMPARISON_NEVER;
		d.MinLOD = 0.0f;
		d.MaxLOD = FLT_MAX;
		return d;
	}
}
