/*
 * Stages constant data on the CPU and uploads it each time a pass is applied. Apply only
 * overwrites the CPU copy; ActualApply then writes that copy into mapped memory and sets the
 * buffer and offset that the getters report. RestoreDeviceObjects must come first, as it fixes the
 * data size and makes one chunk for each ring slot. Later chunks are added on demand, and
 * InvalidateDeviceObjects hands them all to the platform for delayed release.
 */
#include "Platform/Vulkan/PlatformConstantBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"

#include <cstdint>
#include <cstring>

namespace vanto::vulkan
{
	PlatformConstantBuffer::~PlatformConstantBuffer()
	{
		InvalidateDeviceObjects();
	}

	void PlatformConstantBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, size_t size, const void *addr)
	{
		InvalidateDeviceObjects();
		renderPlatform = r;
		vulkanPlatform = static_cast<RenderPlatform *>(r);
		dataSize = size;
		data.assign(size, 0);
		if (addr)
			std::memcpy(data.data(), addr, size);
		if (!vulkanPlatform || !vulkanPlatform->GetDevice() || size == 0)
			return;
		// Rounds up to a multiple of 256, the largest offset alignment Vulkan lets a device demand
		// for uniform buffers: 300 bytes take a 512-byte region.
		regionSize = (size + 255) / 256 * 256;
		for (int slot = 0; slot < RenderPlatform::kFramesInFlight; ++slot)
			AddChunk(slot);
	}

	bool PlatformConstantBuffer::AddChunk(int slot)
	{
		const VkDeviceSize bytes = regionSize * kUploadsPerFrame;
		if (bytes > VkDeviceSize(UINT32_MAX))
			return false;
		Chunk c;
		vulkanPlatform->CreateVulkanBuffer(uint32_t(bytes), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &c.buffer, &c.memory,
										   "constant buffer");
		void *p = nullptr;
		if (!c.memory || vkMapMemory(vulkanPlatform->GetDevice(), c.memory, 0, bytes, 0, &p) != VK_SUCCESS || !p)
		{
			// No command has used this buffer yet, so it is destroyed at once instead of being
			// retired.
			vkDestroyBuffer(vulkanPlatform->GetDevice(), c.buffer, nullptr);
			vulkanPlatform->FreeDeviceMemory(c.memory);
			return false;
		}
		c.mapped = static_cast<unsigned char *>(p);
		chunks[slot].push_back(c);
		return true;
	}

	void PlatformConstantBuffer::InvalidateDeviceObjects()
	{
		for (std::vector<Chunk> &slot : chunks)
		{
			// The frames in flight may still read them (a renderer makes its
			// constants again when its shaders are recompiled): they go when
			// the frame ring comes round.
			if (vulkanPlatform && vulkanPlatform->GetDevice())
				for (Chunk &c : slot)
				{
					vkUnmapMemory(vulkanPlatform->GetDevice(), c.memory);
					vulkanPlatform->Retire(c.buffer);
					vulkanPlatform->Retire(c.memory);
				}
			slot.clear();
		}
		mCurrentBuffer = VK_NULL_HANDLE;
		currentOffset = 0;
		lastFrame = -1;
	}

	void PlatformConstantBuffer::Apply(crossplatform::DeviceContext &, size_t size, const void *addr)
	{
		if (!addr)
			return;
		// Longer input is cut to the restored size; shorter input replaces the leading bytes and
		// keeps the rest.
		if (size > data.size())
			size = data.size();
		std::memcpy(data.data(), addr, size);
		changed = true;
	}

	void PlatformConstantBuffer::ActualApply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectPass *, int)
	{
		if (!vulkanPlatform || chunks[0].empty())
			return;
		if (deviceContext.frameNumber != lastFrame)
		{
			lastFrame = deviceContext.frameNumber;
			frameSlot = vulkanPlatform->GetFrameIndex();
			uploadsThisFrame = 0;
		}
		std::vector<Chunk> &slot = chunks[frameSlot];
		// Upload number 300, counted from zero, falls in chunk 1 at region 44. The count rises by
		// one per upload, so one new chunk is enough when the slot runs out.
		const size_t chunk = size_t(uploadsThisFrame / kUploadsPerFrame);
		if (chunk >= slot.size() && !AddChunk(frameSlot))
		{
			// Out of memory: the draw keeps the previous upload rather than
			// overwrite a region an earlier draw reads.
			VANTO_WARN_ONCE << "A constant buffer could not grow past " << uploadsThisFrame << " uploads in a frame." << std::endl;
			return;
		}
		currentOffset = VkDeviceSize(uploadsThisFrame % kUploadsPerFrame) * regionSize;
		mCurrentBuffer = slot[chunk].buffer;
		std::memcpy(slot[chunk].mapped + currentOffset, data.data(), size_t(dataSize));
		uploadsThisFrame++;
		changed = false;
	}
}
