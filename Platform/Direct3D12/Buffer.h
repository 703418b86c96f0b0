#pragma once
// A vertex or an index buffer, filled when it is made. It lives in an upload
// heap: the CPU writes it directly and the GPU reads it from there.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/Buffer.h"

namespace vanto::dx12
{
	class Buffer : public crossplatform::Buffer
	{
	public:
		VANTO_BUFFER_OVERRIDES
		void *GetVertexBufferView() override { return &vertexBufferView; }
		void *GetIndexBufferView() override { return &indexBufferView; }
		ID3D12Resource *GetResource() const { return resource; }
		uint32_t GetSize() const { return size; }

	private:
		// A new upload resource of size bytes holding data; false when none was made.
		bool Create(crossplatform::RenderPlatform *renderPlatform, uint64_t bytes, const void *data, const char *debugName);

		crossplatform::RenderPlatform *platform = nullptr;
		ID3D12Resource *resource = nullptr;
		uint32_t size = 0;
		void *mapped = nullptr;
		D3D12_VERTEX_BUFFER_VIEW vertexBufferView = {};
		D3D12_INDEX_BUFFER_VIEW indexBufferView = {};
	};
}
