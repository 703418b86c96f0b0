#pragma once
// A constant buffer as a ring per frame index of 128 KiB of upload memory,
// cut into slots of its size rounded up to 256 bytes, each with its view made
// up front. Every Apply copies the contents into the next slot, so each draw
// of a frame sees the values it was given.
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/Heap.h"

#include "Platform/CrossPlatform/PlatformConstantBuffer.h"

#include <cstdint>
#include <vector>

namespace vanto::dx12
{
	class PlatformConstantBuffer final : public crossplatform::PlatformConstantBuffer
	{
	public:
		static constexpr uint32_t kRingBytes = 0x20000;
		static constexpr uint32_t kAlignment = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
		static constexpr int kFrames = 3;

		PlatformConstantBuffer() = default;
		VANTO_PLATFORM_CONSTANT_BUFFER_OVERRIDES

		// The view of the last Apply of this frame; a null handle, with a
		// warning, when nothing was applied since the frame index changed.
		D3D12_CPU_DESCRIPTOR_HANDLE AsD3D12ConstantBuffer();
		// Whether this frame has an Apply whose view AsD3D12ConstantBuffer gives.
		bool IsAppliedThisFrame() const;

		uint32_t GetSlotSize() const { return kAlignment * units; }
		uint32_t GetMaxAppliesPerFrame() const { return maxApplies; }
		ID3D12Resource *GetUploadBuffer(int frameIndex) const { return uploadBuffers[frameIndex]; }

	private:
		void CreateBuffers(crossplatform::RenderPlatform *renderPlatform);

		uint32_t units = 0;
		uint32_t maxApplies = 0;
		int currentFrameIndex = -1;
		uint32_t applies = 0;
		ID3D12Resource *uploadBuffers[kFrames] = {};
		Heap heaps[kFrames];
		std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> views[kFrames];
	};
}
