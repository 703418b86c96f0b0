/*
 * Keeps a CPU copy of structured data, uploads it when a pass is applied, and brings shader
 * results back to the host. SetData or a write through GetBuffer changes only the CPU copy;
 * ActualApply picks the frame's buffer and a region in it, and uploads there if a CPU copy exists.
 * For computable buffers, CopyToReadBuffer records a copy of the region last applied, and a later
 * frame maps it between OpenReadBuffer and CloseReadBuffer. Those three share mReadIndex, which
 * names the read-back buffer in use.
 */
#include "Platform/Vulkan/PlatformStructuredBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <cstring>
#include <iterator>

namespace vanto::vulkan
{
	namespace
	{
		// Coherent memory lets the mapped writes and reads below go without explicit flush or
		// invalidate calls.
		constexpr VkMemoryPropertyFlags kHostMemory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
	}

	PlatformStructuredBuffer::~PlatformStructuredBuffer()
	{
		InvalidateDeviceObjects();
	}

	void PlatformStructuredBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, int count, int unitSize, bool computable, bool,
														void *initData)
	{
		// A second restore without invalidation must not leak the first buffers.
		if (mComputable)
			mMaxApplyCount = 1;
		int capacity = mMaxApplyCount;
		InvalidateDeviceObjects();
		mMaxApplyCount = capacity;
		renderPlatform = r;
		vulkanPlatform = static_cast<RenderPlatform *>(r);
		mNumElements = count < 0 ? 0 : count;
		mElementSize = unitSize < 0 ? 0 : unitSize;
		mTotalSize = mNumElements * mElementSize;
		mComputable = computable;
		// A region's size in 256-byte units, rounded up: 300 bytes give 2 units, so 512 bytes. An
		// empty buffer gives 0, and then no device buffers are made and ActualApply returns early.
		mSlots = (mTotalSize + 255) / 256;
		if (!vulkanPlatform || !vulkanPlatform->GetDevice() || mSlots == 0)
			return;
		for (int i = 0; i < RenderPlatform::kFramesInFlight; ++i)
			AddPerFrameBuffer(initData);
		mFirstBuffer = mBuffers.begin();
		// The end iterator means nothing has been applied yet; the first ActualApply turns it into
		// mFirstBuffer.
		mCurrentBuffer = mBuffers.end();
		if (mComputable)
			for (int i = 0; i < kReadBuffers; ++i)
				vulkanPlatform->CreateVulkanBuffer(uint32_t(mSlots * 256), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
												   kHostMemory, &mReadBuffers[i], &mReadMemory[i], "psb read");
		mOffset = 0;
	}

	void PlatformStructuredBuffer::AddPerFrameBuffer(const void *initData)
	{
		VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
		if (mComputable)
			usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
		PerFrameBuffer &b = mBuffers.emplace_back();
		// With 2 units and a capacity of 2 applies, this is 1024 bytes.
		VkDeviceSize size = VkDeviceSize(mSlots) * 256 * VkDeviceSize(mMaxApplyCount);
		vulkanPlatform->CreateVulkanBuffer(uint32_t(size), usage, kHostMemory, &b.buffer, &b.memory, "psb");
		if (!initData || !b.memory)
			return;
		void *p = nullptr;
		if (vkMapMemory(vulkanPlatform->GetDevice(), b.memory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS || !p)
		{
			VANTO_WARN << "pData!=nullptr" << std::endl;
			return;
		}
		// Only the first region is seeded. While there is no CPU copy, ActualApply never raises
		// mApplyCount, so it stays at offset 0 and each of the initial buffers shows this data.
		std::memcpy(p, initData, size_t(mTotalSize));
		vkUnmapMemory(vulkanPlatform->GetDevice(), b.memory);
	}

	void PlatformStructuredBuffer::InvalidateDeviceObjects()
	{
		VkDevice device = vulkanPlatform ? vulkanPlatform->GetDevice() : VK_NULL_HANDLE;
		if (device)
		{
			// The open mapping belongs to mReadMemory[mReadIndex], so it must end before that
			// memory is retired and the handles are cleared.
			if (mReadPointer)
				vkUnmapMemory(device, mReadMemory[mReadIndex]);
			// The frame being recorded and those in flight may still read the
			// per-frame buffers and copy into the read-back ones (a buffer
			// resized or made again between frames): they go when the frame
			// ring comes round.
			for (PerFrameBuffer &b : mBuffers)
			{
				vulkanPlatform->Retire(b.buffer);
				vulkanPlatform->Retire(b.memory);
			}
			for (int i = 0; i < kReadBuffers; ++i)
			{
				vulkanPlatform->Retire(mReadBuffers[i]);
				vulkanPlatform->Retire(mReadMemory[i]);
			}
		}
		mBuffers.clear();
		// Clearing the list invalidates iterators to its elements, so both go back to end(), the
		// value the other methods test for.
		mCurrentBuffer = mFirstBuffer = mBuffers.end();
		for (int i = 0; i < kReadBuffers; ++i)
		{
			mReadBuffers[i] = VK_NULL_HANDLE;
			mReadMemory[i] = VK_NULL_HANDLE;
			mReadCopyFrame[i] = -1;
			mReadHasEarlierCopy[i] = false;
		}
		mReadPointer = nullptr;
		vulkanPlatform = nullptr;
		renderPlatform = nullptr;
		// The block has the old mTotalSize; keeping it across a restore with a larger size would
		// let the copies run past its end.
		delete[] mCpuBuffer;
		mCpuBuffer = nullptr;
	}

	void *PlatformStructuredBuffer::EnsureCpuBuffer()
	{
		// Made zero-filled on first use only. Its absence tells ActualApply that there is nothing
		// to upload, so data written by shaders or given at restore is left alone.
		if (!mCpuBuffer && mTotalSize > 0)
			mCpuBuffer = new unsigned char[size_t(mTotalSize)]();
		return mCpuBuffer;
	}

	void *PlatformStructuredBuffer::GetBuffer(crossplatform::DeviceContext &)
	{
		return EnsureCpuBuffer();
	}

	void PlatformStructuredBuffer::SetData(crossplatform::DeviceContext &, void *data)
	{
		// The caller's data must hold at least mTotalSize bytes, as the whole buffer is replaced.
		if (!data || !EnsureCpuBuffer())
			return;
		std::memcpy(mCpuBuffer, data, size_t(mTotalSize));
	}

	int PlatformStructuredBuffer::GetCurrentBufferIndex() const
	{
		if (mCurrentBuffer == mBuffers.end())
			return -1;
		return int(std::distance(mBuffers.begin(), std::list<PerFrameBuffer>::const_iterator(mCurrentBuffer)));
	}

	void PlatformStructuredBuffer::ActualApply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectPass *, int, bool asUnorderedAccess)
	{
		if (!vulkanPlatform || mBuffers.empty())
			return;
		// The capacity is multiplied by a factor that itself doubles: starting from 2 with factor
		// 2, it goes to 4, then 16, then 128.
		if (mApplyCount >= mMaxApplyCount)
		{
			// Earlier regions stay allocated: this frame's descriptors may still use them.
			mMaxApplyCount *= mGrowthFactor;
			AddPerFrameBuffer(nullptr);
			// Rotation wraps to mFirstBuffer, not to the start of the list, so the smaller, older
			// buffers are not chosen again.
			mFirstBuffer = std::prev(mBuffers.end());
			AddPerFrameBuffer(nullptr);
			AddPerFrameBuffer(nullptr);
			mCurrentBuffer = mFirstBuffer;
			mGrowthFactor *= 2;
			// Forces the frame-change branch below to run in mid-frame, which resets mApplyCount
			// and steps on to the second of the three new buffers.
			mLastFrame = -1;
		}
		if (deviceContext.frameNumber != mLastFrame || mCurrentBuffer == mBuffers.end())
		{
			if (mCurrentBuffer != mBuffers.end())
				++mCurrentBuffer;
			if (mCurrentBuffer == mBuffers.end())
				mCurrentBuffer = mFirstBuffer;
			if (mCurrentBuffer == mBuffers.end())
				VANTO_WARN << "bad buffer iterator" << std::endl;
			mLastFrame = deviceContext.frameNumber;
			mApplyCount = 0;
		}
		if (mCurrentBuffer == mBuffers.end())
		{
			VANTO_WARN << "bad buffer iterator" << std::endl;
			return;
		}
		// With 2 units per region, the second upload of a frame lands at offset 512.
		mOffset = VkDeviceSize(256) * VkDeviceSize(mSlots) * VkDeviceSize(mApplyCount);
		// The shader writes the region itself, and the next read-only apply of the frame binds it.
		if (asUnorderedAccess || !mCpuBuffer)
			return;
		void *p = nullptr;
		VkDevice device = vulkanPlatform->GetDevice();
		if (vkMapMemory(device, mCurrentBuffer->memory, mOffset, VkDeviceSize(mSlots) * 256, 0, &p) != VK_SUCCESS || !p)
		{
			VANTO_WARN << "A structured buffer region could not be mapped." << std::endl;
			return;
		}
		std::memcpy(p, mCpuBuffer, size_t(mTotalSize));
		vkUnmapMemory(device, mCurrentBuffer->memory);
		// Only a finished upload uses up a region; the early returns above leave the count, so the
		// next apply in the frame gets the same offset.
		mApplyCount++;
	}

	void PlatformStructuredBuffer::CopyToReadBuffer(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (!mComputable || !commandBuffer || mCurrentBuffer == mBuffers.end())
			return;
		mReadIndex = RenderPlatform::FrameSlot(deviceContext.frameNumber);
		if (!mReadBuffers[mReadIndex])
			return;
		// Vulkan does not allow a buffer copy inside a render pass.
		vulkanPlatform->EndRenderPass(commandBuffer);
		// Shader writes must land before the copy, and the copy before the host reads.
		VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT,
								VK_ACCESS_TRANSFER_READ_BIT};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
							 &barrier, 0, nullptr, 0, nullptr);
		// Takes the region of the latest ActualApply, without its padding, and puts it at the
		// start of the read-back buffer.
		VkBufferCopy region{mOffset, 0, VkDeviceSize(mTotalSize)};
		vkCmdCopyBuffer(commandBuffer, mCurrentBuffer->buffer, mReadBuffers[mReadIndex], 1, &region);
		// Must run before the frame number is overwritten below. A repeated copy within one frame
		// does not count as an earlier one.
		if (mReadCopyFrame[mReadIndex] >= 0 && mReadCopyFrame[mReadIndex] < deviceContext.frameNumber)
			mReadHasEarlierCopy[mReadIndex] = true;
		mReadCopyFrame[mReadIndex] = deviceContext.frameNumber;
		VkMemoryBarrier toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
	}

	const void *PlatformStructuredBuffer::OpenReadBuffer(crossplatform::DeviceContext &deviceContext)
	{
		if (!mComputable || deviceContext.frameNumber < RenderPlatform::kFramesInFlight || !vulkanPlatform)
			return nullptr;
		// CloseReadBuffer unmaps through mReadIndex, so it has to run before the index moves to
		// this frame's slot.
		if (mReadPointer)
			CloseReadBuffer(deviceContext);
		// The copy made kFramesInFlight frames ago is the newest one the GPU
		// has certainly finished; this frame's copy, recorded later into the
		// same buffer, runs only after the CPU has read it.
		mReadIndex = RenderPlatform::FrameSlot(deviceContext.frameNumber);
		// A read-back buffer that no copy of an earlier frame has reached holds
		// no results, only whatever the memory held; this frame's copy has not run.
		const int64_t copied = mReadCopyFrame[mReadIndex];
		// Opened in frame 8, a last copy from frame 5 qualifies directly. If frame 8 has already
		// recorded its own copy, the flag shows that an older result is still there to read.
		const bool filled = copied >= 0 && (copied < deviceContext.frameNumber || mReadHasEarlierCopy[mReadIndex]);
		if (!mReadMemory[mReadIndex] || !filled)
			return nullptr;
		void *p = nullptr;
		if (vkMapMemory(vulkanPlatform->GetDevice(), mReadMemory[mReadIndex], 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS)
			p = nullptr;
		mReadPointer = p;
		return mReadPointer;
	}

	void PlatformStructuredBuffer::CloseReadBuffer(crossplatform::DeviceContext &)
	{
		// With nothing open this does nothing, so a close after a failed open is harmless.
		if (mReadPointer && vulkanPlatform && vulkanPlatform->GetDevice())
			vkUnmapMemory(vulkanPlatform->GetDevice(), mReadMemory[mReadIndex]);
		mReadPointer = nullptr;
	}
}
