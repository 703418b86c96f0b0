#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/Layout.h"

#include <cstring>
#include <limits>

namespace vanto::vulkan
{
	Buffer::~Buffer()
	{
		InvalidateDeviceObjects();
	}

	void Buffer::InvalidateDeviceObjects()
	{
		if (vulkanPlatform && vulkanPlatform->GetDevice())
		{
			VkDevice device = vulkanPlatform->GetDevice();
			if (mapped)
				vkUnmapMemory(device, mStagingMemory);
			vkDestroyBuffer(device, mBuffer, nullptr);
			vkDestroyBuffer(device, mStagingBuffer, nullptr);
			vkFreeMemory(device, mMemory, nullptr);
			vkFreeMemory(device, mStagingMemory, nullptr);
		}
		vulkanPlatform = nullptr;
		mBuffer = mStagingBuffer = VK_NULL_HANDLE;
		mMemory = mStagingMemory = VK_NULL_HANDLE;
		mSize = 0;
		mUploaded = true;
		mapped = false;
	}

	void Buffer::Create(crossplatform::RenderPlatform *r, uint64_t size, VkBufferUsageFlags usage, const void *data, const char *name)
	{
		vulkanPlatform = static_cast<RenderPlatform *>(r);
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		if (size == 0 || size > std::numeric_limits<uint32_t>::max())
		{
			VANTO_WARN << "A " << name << " of " << size << " bytes cannot be made." << std::endl;
			vulkanPlatform = nullptr;
			return;
		}
		mSize = uint32_t(size);
		vulkanPlatform->CreateVulkanBuffer(mSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &mStagingBuffer,
										   &mStagingMemory, "vertex buffer upload");
		void *p = nullptr;
		if (mStagingMemory && vkMapMemory(vulkanPlatform->GetDevice(), mStagingMemory, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS && p)
		{
			// Without data the contents are zero rather than undefined.
			if (data)
				std::memcpy(p, data, mSize);
			else
				std::memset(p, 0, mSize);
			vkUnmapMemory(vulkanPlatform->GetDevice(), mStagingMemory);
		}
		vulkanPlatform->CreateVulkanBuffer(mSize, VK_BUFFER_USAGE_TRANSFER_DST_BIT | usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &mBuffer, &mMemory,
										   name);
		mUploaded = false;
	}

	void Buffer::EnsureVertexBuffer(crossplatform::RenderPlatform *r, int vertexCount, const crossplatform::Layout *layout, const void *data, bool,
									bool)
	{
		InvalidateDeviceObjects();
		isIndexBuffer = false;
		stride = layout ? layout->GetStructSize() : 0;
		if (!layout || vertexCount <= 0)
		{
			VANTO_WARN << "A vertex buffer needs a layout and a positive vertex count." << std::endl;
			return;
		}
		Create(r, uint64_t(vertexCount) * uint64_t(stride), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, data, "vertex buffer");
	}

	void Buffer::EnsureIndexBuffer(crossplatform::RenderPlatform *r, int indexCount, int bytesPerIndex, const void *data)
	{
		InvalidateDeviceObjects();
		isIndexBuffer = true;
		stride = bytesPerIndex;
		if ((bytesPerIndex != 2 && bytesPerIndex != 4) || indexCount <= 0)
		{
			VANTO_WARN << "An index buffer needs 2- or 4-byte indices and a positive count." << std::endl;
			return;
		}
		Create(r, uint64_t(indexCount) * uint64_t(bytesPerIndex), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, data, "index buffer");
	}

	void *Buffer::Map(crossplatform::DeviceContext &)
	{
		if (!vulkanPlatform || !mStagingMemory || mapped)
			return nullptr;
		void *p = nullptr;
		if (vkMapMemory(vulkanPlatform->GetDevice(), mStagingMemory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS)
			return nullptr;
		mapped = true;
		mUploaded = false;
		return p;
	}

	void Buffer::Unmap(crossplatform::DeviceContext &)
	{
		if (mapped && vulkanPlatform)
			vkUnmapMemory(vulkanPlatform->GetDevice(), mStagingMemory);
		mapped = false;
	}

	void Buffer::Upload(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (mUploaded || !commandBuffer || !mBuffer || !mStagingBuffer)
			return;
		// Earlier draws must finish reading before the copy overwrites, and the
		// copy must land before this draw reads.
		VkAccessFlags readAccess = isIndexBuffer ? VK_ACCESS_INDEX_READ_BIT : VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
		VkMemoryBarrier before{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, readAccess | VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
							 &before, 0, nullptr, 0, nullptr);
		VkBufferCopy copyRegion{0, 0, mSize};
		vkCmdCopyBuffer(commandBuffer, mStagingBuffer, mBuffer, 1, &copyRegion);
		VkMemoryBarrier after{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT, readAccess};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0, 1, &after, 0, nullptr, 0,
							 nullptr);
		mUploaded = true;
	}
}
