/*
 * Converts the engine's sampler description for Direct3D 11 and releases the sampler.
 */
#include "Platform/Direct3D11/SamplerState.h"
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Dxgi/D3DDescriptions.h"

namespace vanto::dx11
{
	// During destruction this virtual call runs this class's version, never a further override.
	SamplerState::~SamplerState() { InvalidateDeviceObjects(); }

	void SamplerState::InvalidateDeviceObjects() { SafeRelease(sampler); }

	D3D11_SAMPLER_DESC ToD3D11SamplerDesc(const crossplatform::SamplerStateDesc &desc)
	{
		return dxgi::ToSamplerDesc<D3D11_SAMPLER_DESC>(desc, ToD3D11Filter, ToD3D11AddressMode, D3D11_COMPARISON_NEVER);
	}
}
