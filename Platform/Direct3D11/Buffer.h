#pragma once
// A vertex or index buffer on Direct3D 11: one ID3D11Buffer made from CPU
// data, a vertex buffer optionally written from the CPU through Map and
// Unmap. The stride is the layout's struct size or the bytes per index; the
// render platform binds indices of stride 2 as 16-bit, of 4 as 32-bit.
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	class Buffer final : public crossplatform::Buffer
	{
	public:
		// A vertex buffer's usage is dynamic with CPU write when CPU access is
		// asked for and the platform saves state, default otherwise; an index
		// buffer is immutable: without data (or with a count or size below 1)
		// nothing is made, and a line says why. Map writes with discard while
		// the platform saves state, plainly otherwise.
		VANTO_BUFFER_OVERRIDES
		void *AsD3D11Buffer() override { return buffer; }
		void *AsD3D11Resource() override { return buffer; }

		ID3D11Buffer *GetD3D11Buffer() const { return buffer; }

	private:
		void Release();

		ID3D11Buffer *buffer = nullptr;
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		crossplatform::RenderPlatform *renderPlatform = nullptr;
	};
}
