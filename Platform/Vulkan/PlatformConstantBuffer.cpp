#include "Platform/Vulkan/PlatformConstantBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"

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
		regionSize = (size + 255) / 256 * 256;
		VkDeviceSize total = regionSize * kUploadsPerFrame * kFrames;
		vulkanPlatform->CreateVulkanBuffer(uint32_t(total), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &mBuffer, &mMemory, nullptr);
		void *p = nullptr;
		if (mMemory && vkMapMemory(vulkanPlatform->GetDevice(), mMemory, 0, total, 0, &p) == VK_SUCCESS)
			mapped = static_cast<unsigned char *>(p);
	}

	void PlatformConstantBuffer::InvalidateDeviceObjects()
	{
		if (vulkanPlatform && vulkanPlatform->GetDevice())
		{
			if (mapped)
				vkUnmapMemory(vulkanPlatform->GetDevice(), mMemory);
			vkDestroyBuffer(vulkanPlatform->GetDevice(), mBuffer, nullptr);
			vkFreeMemory(vulkanPlatform->GetDevice(), mMemory, nullptr);
		}
		mapped = nullptr;
		mBuffer = VK_NULL_HANDLE;
		mMemory = VK_NULL_HANDLE;
		lastFrame = -1;
	}

	void PlatformConstantBuffer::Apply(crossplatform::DeviceContext &, size_t size, const void *addr)
	{
		if (!addr)
			return;
		if (size > data.size())
			size = data.size();
		std::memcpy(data.data(), addr, size);
		changed = true;
	}

	void PlatformConstantBuffer::ActualApply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectPass *, int)
	{
		if (!mapped)
			return;
		if (deviceContext.frameNumber != lastFrame)
		{
			lastFrame = deviceContext.frameNumber;
			frameSlot = vulkanPlatform->GetFrameIndex() % kFrames;
			uploadsThisFrame = 0;
		}
		if (uploadsThisFrame >= kUploadsPerFrame)
		{
			// Reuse the frame's regions rather than refuse every later upload.
			VANTO_WARN_ONCE << "More than " << kUploadsPerFrame << " uploads of one constant buffer in a frame; earlier draws may see later data."
							<< std::endl;
			uploadsThisFrame = 0;
		}
		currentOffset = (VkDeviceSize(frameSlot) * kUploadsPerFrame + VkDeviceSize(uploadsThisFrame)) * regionSize;
		std::memcpy(mapped + currentOffset, data.data(), size_t(dataSize));
		uploadsThisFrame++;
		changed = false;
	}
}
