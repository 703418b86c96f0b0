/*
 * Keeps a vertex or index buffer in device-local memory and fills it through host-visible staging
 * buffers. Making the buffer writes the first contents to a staging buffer, and Map and Unmap
 * write later ones. Neither touches the device-local buffer: Upload records that copy, and has to
 * be called before the draw that needs the contents. Between the two, mUploaded is false and
 * current is the index of the staging buffer waiting to be copied. Each staging buffer remembers
 * the frame of its last copy, which decides when it can be written again.
 */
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
		// Without a platform there is nothing to retire and only the fields are reset, so calling
		// this twice in a row is harmless.
		if (vulkanPlatform && vulkanPlatform->GetDevice())
		{
			VkDevice device = vulkanPlatform->GetDevice();
			if (mapped && current < staging.size())
				vkUnmapMemory(device, staging[current].memory);
			// The frame being recorded and those in flight may still draw from
			// the buffer and copy from the staging buffers (a buffer made again
			// or deleted between frames): they go when the frame ring comes round.
			vulkanPlatform->Retire(mBuffer);
			vulkanPlatform->Retire(mMemory);
			for (Staging &s : staging)
			{
				vulkanPlatform->Retire(s.buffer);
				vulkanPlatform->Retire(s.memory);
			}
		}
		// In this empty state Map returns null and Upload does nothing, until one of the Ensure
		// methods makes the buffer again.
		vulkanPlatform = nullptr;
		staging.clear();
		current = 0;
		mBuffer = VK_NULL_HANDLE;
		mMemory = VK_NULL_HANDLE;
		mSize = 0;
		mUploaded = true;
		mapped = false;
	}

	void Buffer::Create(crossplatform::RenderPlatform *r, uint64_t size, VkBufferUsageFlags usage, const void *data, const char *name)
	{
		vulkanPlatform = static_cast<RenderPlatform *>(r);
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		// The size arrives as 64 bits so that a large product is refused, not wrapped: 100000000
		// vertices of 48 bytes are 4800000000 bytes, which 32 bits would turn into 505032704.
		// Vulkan has no buffers of size zero.
		if (size == 0 || size > std::numeric_limits<uint32_t>::max())
		{
			VANTO_WARN << "A " << name << " of " << size << " bytes cannot be made." << std::endl;
			vulkanPlatform = nullptr;
			return;
		}
		// Set before MakeStaging, which takes its size from here.
		mSize = uint32_t(size);
		Staging *first = MakeStaging();
		void *p = nullptr;
		if (first && vkMapMemory(vulkanPlatform->GetDevice(), first->memory, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS && p)
		{
			// Without data the contents are zero rather than undefined.
			if (data)
				std::memcpy(p, data, mSize);
			else
				std::memset(p, 0, mSize);
			vkUnmapMemory(vulkanPlatform->GetDevice(), first->memory);
		}
		vulkanPlatform->CreateVulkanBuffer(mSize, VK_BUFFER_USAGE_TRANSFER_DST_BIT | usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &mBuffer, &mMemory,
										   name);
		// No command buffer is at hand here, so the copy is left for the next Upload.
		mUploaded = false;
	}

	// The two unnamed flags are ignored: the buffer is made the same way whatever they say.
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
		// These sizes match Vulkan's 16-bit and 32-bit index types; 36 indices of 2 bytes make a
		// buffer of 72 bytes.
		if ((bytesPerIndex != 2 && bytesPerIndex != 4) || indexCount <= 0)
		{
			VANTO_WARN << "An index buffer needs 2- or 4-byte indices and a positive count." << std::endl;
			return;
		}
		Create(r, uint64_t(indexCount) * uint64_t(bytesPerIndex), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, data, "index buffer");
	}

	// Adds a staging buffer of mSize bytes and makes it current. On failure it returns null and
	// leaves the list and current as they were. The pointer is into a vector, so it holds only
	// until the next staging buffer is added.
	Buffer::Staging *Buffer::MakeStaging()
	{
		Staging s;
		vulkanPlatform->CreateVulkanBuffer(mSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &s.buffer, &s.memory,
										   "vertex buffer upload");
		if (!s.buffer)
			return nullptr;
		staging.push_back(s);
		current = staging.size() - 1;
		return &staging.back();
	}

	Buffer::Staging *Buffer::FreeStaging(int64_t frameNumber)
	{
		// A fill whose copy is not recorded yet is simply replaced.
		if (!mUploaded && current < staging.size())
			return &staging[current];
		// The host has at most three frames in flight; a smaller frame number
		// than a copy's means the host started counting again.
		for (size_t i = 0; i < staging.size(); ++i)
		{
			const int64_t copied = staging[i].copyFrame;
			// A buffer copied in frame 10 is left alone in frames 10, 11 and 12 and is free from
			// 13 on. A negative copyFrame counts as free at once.
			if (copied < 0 || frameNumber - copied >= 3 || frameNumber < copied)
			{
				current = i;
				return &staging[i];
			}
		}
		// The list grows only when every entry is busy. With one fill and copy per frame it
		// settles at three; further fills copied within the same frame add more.
		return MakeStaging();
	}

	// Returns memory for the whole buffer, or null if there is no buffer, it is already mapped or
	// mapping fails. Upload copies all mSize bytes and a reused staging buffer still holds an
	// older fill, so the caller must write the full contents.
	void *Buffer::Map(crossplatform::DeviceContext &deviceContext)
	{
		if (!vulkanPlatform || staging.empty() || mapped)
			return nullptr;
		Staging *s = FreeStaging(deviceContext.frameNumber);
		void *p = nullptr;
		if (!s || vkMapMemory(vulkanPlatform->GetDevice(), s->memory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS)
			return nullptr;
		mapped = true;
		mUploaded = false;
		return p;
	}

	void Buffer::Unmap(crossplatform::DeviceContext &)
	{
		// The staging memory is host-coherent, so the writes need no explicit flush.
		if (mapped && vulkanPlatform && current < staging.size())
			vkUnmapMemory(vulkanPlatform->GetDevice(), staging[current].memory);
		mapped = false;
	}

	void Buffer::Upload(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		// Returns at once when no fill is waiting, so it can be called ahead of each draw.
		if (mUploaded || !commandBuffer || !mBuffer || current >= staging.size())
			return;
		Staging &s = staging[current];
		// Vulkan does not allow buffer copies inside a render pass, so an open one is ended first;
		// the draw that follows needs a pass begun again.
		vulkanPlatform->EndRenderPass(commandBuffer);
		// Earlier draws must finish reading before the copy overwrites, and the
		// copy must land before this draw reads.
		VkAccessFlags readAccess = isIndexBuffer ? VK_ACCESS_INDEX_READ_BIT : VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
		VkMemoryBarrier before{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, readAccess | VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
							 &before, 0, nullptr, 0, nullptr);
		VkBufferCopy copyRegion{0, 0, mSize};
		vkCmdCopyBuffer(commandBuffer, s.buffer, mBuffer, 1, &copyRegion);
		// From this frame number FreeStaging works out when the staging buffer may be overwritten.
		s.copyFrame = deviceContext.frameNumber;
		VkMemoryBarrier after{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT, readAccess};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0, 1, &after, 0, nullptr, 0,
							 nullptr);
		mUploaded = true;
	}
}
