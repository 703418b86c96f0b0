#pragma once
// A sampler of the engine on Direct3D 11; the platform creates its
// Direct3D sampler from the description (CreateSamplerState).
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/SamplerState.h"

namespace vanto::dx11
{
	class SamplerState : public crossplatform::SamplerState
	{
	public:
		explicit SamplerState(const crossplatform::SamplerStateDesc *) {}
		~SamplerState() override;
		void InvalidateDeviceObjects() override;
		void *AsD3D11SamplerState() override { return sampler; }
		ID3D11SamplerState *sampler = nullptr; // owned
	};

	D3D11_SAMPLER_DESC ToD3D11SamplerDesc(const crossplatform::SamplerStateDesc &desc);
}
