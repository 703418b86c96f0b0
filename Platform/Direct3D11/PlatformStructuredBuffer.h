#pragma once
// A structured buffer on Direct3D 11: one buffer of fixed-size elements with
// a shader-resource view and, when compute shaders write it, an unordered-
// access view, bound to effects by name; CPU writes by mapping; GPU results
// read back through a ring of four staging copies, so that the CPU reads the
// copy made three copies before the latest and does not wait for the GPU.
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"
#include "Platform/Direct3D11/D3D11Api.h"

#include <array>

namespace vanto::dx11
{
	class PlatformStructuredBuffer final : public crossplatform::PlatformStructuredBuffer
	{
	public:
		// GetBuffer maps the buffer for writing (once until the next Apply);
		// OpenReadBuffer is null until four copies were made, then the
		// oldest of them.
		VANTO_PLATFORM_STRUCTURED_BUFFER_OVERRIDES
		// Into the effect's variable of that name, for its next pass apply;
		// a write begun with GetBuffer ends here.
		void Apply(crossplatform::DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name) override;
		void ApplyAsUnorderedAccessView(crossplatform::DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name) override;
		void *AsD3D11ShaderResourceView() override { return shaderResourceView; }
		void *AsD3D11UnorderedAccessView(int = 0) override { return unorderedAccessView; }

		ID3D11Buffer *GetD3D11Buffer() const { return buffer; }
		bool HasStagingBuffers() const { return staging[0] != nullptr; }

	private:
		void Unmap();
		D3D11_MAP WriteMapType() const;
		void Record(ID3D11Buffer *b, UINT bytes, const char *label);
		void Forget(ID3D11Buffer *&b);

		ID3D11Buffer *buffer = nullptr;
		std::array<ID3D11Buffer *, 4> staging = {};
		ID3D11ShaderResourceView *shaderResourceView = nullptr;
		ID3D11UnorderedAccessView *unorderedAccessView = nullptr;
		D3D11_MAPPED_SUBRESOURCE mapped = {};	 // the buffer, mapped for writing
		D3D11_MAPPED_SUBRESOURCE readBack = {}; // the oldest staging copy, open for reading
		int count = 0;
		int stride = 0;
		ID3D11DeviceContext *lastContext = nullptr; // borrowed
	};
}
