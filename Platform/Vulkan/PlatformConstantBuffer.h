#pragma once
// A constant buffer in host-visible memory: each upload takes the next
// 256-byte-aligned region of the current frame's buffers in a three-frame
// ring, so neither a later draw of the frame nor a later frame overwrites what
// an earlier draw still reads. A frame that needs more regions than its
// buffers hold gets another buffer, kept for that ring slot from then on.
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace vanto::vulkan
{
	class RenderPlatform;

	class PlatformConstantBuffer : public crossplatform::PlatformConstantBuffer
	{
	public:
		static constexpr int kUploadsPerFrame = 256;

		VANTO_PLATFORM_CONSTANT_BUFFER_OVERRIDES
		// Copies the latest data into a fresh region for the pass applying it.
		void ActualApply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectPass *pass, int slot) override;

		VkBuffer GetCurrentBuffer() const { return mCurrentBuffer; }
		VkDeviceSize GetOffset() const { return currentOffset; }
		VkDeviceSize GetSize() const { return dataSize; }
		// Buffers of one ring slot, each of kUploadsPerFrame regions.
		size_t GetBufferCount(int slot) const { return chunks[slot].size(); }

	private:
		RenderPlatform *vulkanPlatform = nullptr;
		struct Chunk
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			unsigned char *mapped = nullptr;
		};
		bool AddChunk(int frameSlot);

		std::vector<Chunk> chunks[RenderPlatform::kFramesInFlight];
		VkBuffer mCurrentBuffer = VK_NULL_HANDLE;
		VkDeviceSize dataSize = 0;
		VkDeviceSize regionSize = 0;
		VkDeviceSize currentOffset = 0;
		std::vector<unsigned char> data;
		int64_t lastFrame = -1;
		int frameSlot = 0;
		int uploadsThisFrame = 0;
	};
}
