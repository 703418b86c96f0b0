#pragma once
// A vertex or index buffer in device-local memory, filled through a
// host-visible staging buffer that is kept for refills through Map/Unmap.
// The copy is recorded by the first draw that binds the buffer after a fill.
#include "Platform/CrossPlatform/Buffer.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace vanto::vulkan
{
	class RenderPlatform;

	class Buffer : public crossplatform::Buffer
	{
	public:
		~Buffer() override;
		void InvalidateDeviceObjects() override;
		void EnsureVertexBuffer(crossplatform::RenderPlatform *renderPlatform, int vertexCount, const crossplatform::Layout *layout,
								const void *data, bool cpuAccess = false, bool streamOutTarget = false) override;
		void EnsureIndexBuffer(crossplatform::RenderPlatform *renderPlatform, int indexCount, int bytesPerIndex, const void *data) override;
		void *Map(crossplatform::DeviceContext &deviceContext) override;
		void Unmap(crossplatform::DeviceContext &deviceContext) override;

		// Records the pending staging copy, outside any render pass; once per fill.
		void Upload(crossplatform::DeviceContext &deviceContext);
		VkBuffer AsVulkanBuffer() const { return mBuffer; }
		bool IsIndexBuffer() const { return isIndexBuffer; }
		VkIndexType GetIndexType() const { return stride == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32; }
		bool IsUploadPending() const { return !mUploaded; }

	private:
		void Create(crossplatform::RenderPlatform *renderPlatform, uint64_t size, VkBufferUsageFlags usage, const void *data, const char *name);

		RenderPlatform *vulkanPlatform = nullptr;
		VkBuffer mBuffer = VK_NULL_HANDLE;
		VkDeviceMemory mMemory = VK_NULL_HANDLE;
		uint32_t mSize = 0;
		VkBuffer mStagingBuffer = VK_NULL_HANDLE;
		VkDeviceMemory mStagingMemory = VK_NULL_HANDLE;
		bool mUploaded = true;
		bool isIndexBuffer = false;
		bool mapped = false;
	};
}
