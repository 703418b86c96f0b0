#pragma once
// A structured buffer in host-visible memory. Each upload of the CPU copy takes
// its own 256-byte-aligned region of the current frame's buffer, so descriptors
// recorded earlier in the frame keep their data; the newest three buffers take
// turns frame by frame and grow geometrically when a frame needs more regions.
// Computable buffers also have three read-back buffers.
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <list>

namespace vanto::vulkan
{
	class RenderPlatform;

	class PlatformStructuredBuffer : public crossplatform::PlatformStructuredBuffer
	{
	public:
		struct PerFrameBuffer
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
		};
		// One read-back buffer per frame slot.
		static constexpr int kReadBuffers = RenderPlatform::kFramesInFlight;

		// OpenReadBuffer gives the copy recorded three frames earlier (its
		// frame has completed), or null before frame 3 and while no copy of an
		// earlier frame has reached that read-back buffer since the restore.
		VANTO_PLATFORM_STRUCTURED_BUFFER_OVERRIDES
		void ActualApply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectPass *pass, int slot, bool asUnorderedAccess) override;

		VkDeviceSize GetOffset() const { return mOffset; }
		VkBuffer *GetCurrentBuffer() { return mCurrentBuffer == mBuffers.end() ? nullptr : &mCurrentBuffer->buffer; }
		VkDeviceSize GetSize() const { return VkDeviceSize(mTotalSize); }
		// Regions one per-frame buffer made from now on holds.
		int GetCapacity() const { return mMaxApplyCount; }
		size_t GetPerFrameBufferCount() const { return mBuffers.size(); }
		// Position of the current buffer in the list, or -1 before the first apply.
		int GetCurrentBufferIndex() const;

	private:
		void AddPerFrameBuffer(const void *initData);
		void *EnsureCpuBuffer();

		RenderPlatform *vulkanPlatform = nullptr;
		int mSlots = 0;
		int mMaxApplyCount = 2;
		int mGrowthFactor = 2;
		int mApplyCount = 0;
		std::list<PerFrameBuffer> mBuffers;
		std::list<PerFrameBuffer>::iterator mCurrentBuffer = mBuffers.end();
		std::list<PerFrameBuffer>::iterator mFirstBuffer = mBuffers.end();
		VkBuffer mReadBuffers[kReadBuffers] = {};
		VkDeviceMemory mReadMemory[kReadBuffers] = {};
		// Frame of the last copy into each read-back buffer (-1: none since the
		// restore), and whether a copy of an earlier frame reached it before.
		std::array<int64_t, kReadBuffers> mReadCopyFrame = [] {
			std::array<int64_t, kReadBuffers> none;
			none.fill(-1);
			return none;
		}();
		bool mReadHasEarlierCopy[kReadBuffers] = {};
		VkDeviceSize mOffset = 0;
		void *mReadPointer = nullptr;
		int mNumElements = 0;
		int mElementSize = 0;
		int mTotalSize = 0;
		unsigned char *mCpuBuffer = nullptr;
		bool mComputable = false;
		int64_t mLastFrame = 0;
		int mReadIndex = 0;
	};
}
