#pragma once
// A sampler as the descriptor the platform wrote into its sampler heap; the
// resource binding copies it into a frame's shader-visible heap.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/SamplerState.h"

namespace vanto::dx12
{
	class SamplerState final : public crossplatform::SamplerState
	{
	public:
		explicit SamplerState(const crossplatform::SamplerStateDesc *desc);

		// The descriptor belongs to the platform's heap: nothing to release.
		void InvalidateDeviceObjects() override {}
		void *AsD3D12SamplerState() override { return &handle; }

		void SetHandle(D3D12_CPU_DESCRIPTOR_HANDLE h) { handle = h; }
		const crossplatform::SamplerStateDesc &GetDesc() const { return desc; }

	private:
		D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
		crossplatform::SamplerStateDesc desc;
	};
}
