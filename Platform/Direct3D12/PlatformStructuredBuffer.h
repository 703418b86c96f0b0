#pragma once
// A structured buffer. A buffer may be rewritten by the CPU several times in
// one frame while earlier draws of that frame still need the earlier
// contents, so the GPU buffer holds several copies of the data; each update
// of a frame goes into the next copy, with its own views, and the number of
// copies grows when a frame needs more. CPU writes go through an upload
// buffer with a region per frame in flight, so a frame never rewrites what
// an earlier frame's commands still copy from. Read-back uses a ring of three
// buffers: the CPU reads the one the GPU filled two frames before.
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/Heap.h"

#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"

#include <cstdint>
#include <vector>

namespace vanto::dx12
{
	class RenderPlatform;

	class PlatformStructuredBuffer : public crossplatform::PlatformStructuredBuffer
	{
	public:
		// Non-pixel and pixel shader resource.
		static constexpr D3D12_RESOURCE_STATES kReadState = D3D12_RESOURCE_STATES(0x40 | 0x80);

		VANTO_PLATFORM_STRUCTURED_BUFFER_OVERRIDES
		void Apply(crossplatform::DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name) override;
		void ApplyAsUnorderedAccessView(crossplatform::DeviceContext &deviceContext, crossplatform::Effect *effect, const char *name) override;
		// The view of the copy a pending update takes, or else of the latest copy written.
		void *AsD3D12ShaderResourceView(crossplatform::DeviceContext &deviceContext) override;
		void *AsD3D12UnorderedAccessView(crossplatform::DeviceContext &deviceContext, int mip = 0) override;

		int GetCopies() const { return copies; }
		int GetCopiesUsed() const { return copiesUsed; }
		ID3D12Resource *GetGpuBuffer() const { return gpuBuffer; }
		bool HasUnorderedAccessViews() const { return !uavHandles.empty(); }

	private:
		RenderPlatform *Platform() const;
		ID3D12Resource *MakeBuffer(D3D12_HEAP_TYPE heap, uint64_t bytes, D3D12_RESOURCE_FLAGS flags, D3D12_RESOURCE_STATES state,
								   const char *debugName) const;
		// Records a copy of copySize bytes from the staging buffer into copy 0.
		void WriteFirstCopy(crossplatform::DeviceContext *deviceContext, const void *data);
		void Upload(crossplatform::DeviceContext &deviceContext);
		void StartFrame(crossplatform::DeviceContext &deviceContext);
		D3D12_CPU_DESCRIPTOR_HANDLE *TakeView(std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> &handles, D3D12_RESOURCE_STATES state);
		void UnmapRead();
		int LatestCopy() const { return copiesUsed > 0 ? copiesUsed - 1 : 0; }

		ID3D12Resource *gpuBuffer = nullptr;
		ID3D12Resource *uploadBuffer = nullptr;
		ID3D12Resource *readBuffers[3] = {};
		// The frame whose copy each read-back buffer was last given; -1: none yet.
		int64_t readCopyFrames[3] = {-1, -1, -1};
		void *mappedRead = nullptr;
		std::vector<uint8_t> cpuData;
		bool pendingUpload = false;
		Heap srvHeap;
		Heap uavHeap;
		std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> srvHandles;
		std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> uavHandles;
		D3D12_RESOURCE_STATES currentState = kReadState;
		int count = 0;
		int stride = 0;
		int64_t totalSize = 0;
		int64_t copySize = 0;
		bool computable = false;
		int copies = 1;
		int copiesUsed = 0;
		int64_t lastFrame = -1;
		int64_t readFrame = -1; // the frame whose read-back buffer is mapped
	};
}
