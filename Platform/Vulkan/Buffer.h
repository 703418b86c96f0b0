#pragma once
// A vertex or index buffer in device-local memory, filled through host-visible
// staging buffers that are kept for refills through Map/Unmap. The copy is
// recorded by the first draw that binds the buffer after a fill. A refill
// never writes a staging buffer whose copy may still be in flight (recorded
// in this frame or in the two before), so the buffers form a small ring that
// grows only when one frame refills more than once.
#include "Platform/CrossPlatform/Buffer.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace vanto::vulkan
{
	class RenderPlatform;

	class Buffer : public crossplatform::Buffer
	{
	public:
		VANTO_BUFFER_OVERRIDES

		// Records the pending staging copy, outside any render pass; once per fill.
		void Upload(crossplatform::DeviceContext &deviceContext);
		VkBuffer AsVulkanBuffer() const { return mBuffer; }
		bool IsIndexBuffer() const { return isIndexBuffer; }
		VkIndexType GetIndexType() const { return stride == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32; }
		bool IsUploadPending() const { return !mUploaded; }
		size_t GetStagingBufferCount() const { return staging.size(); }

	private:
		void Create(crossplatform::RenderPlatform *renderPlatform, uint64_t size, VkBufferUsageFlags usage, const void *data, const char *name);

		RenderPlatform *vulkanPlatform = nullptr;
		VkBuffer mBuffer = VK_NULL_HANDLE;
		VkDeviceMemory mMemory = VK_NULL_HANDLE;
		uint32_t mSize = 0;
		struct Staging
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			int64_t copyFrame = -1; // frame whose commands last copied from it
		};
		// A staging buffer whose last copy has finished, made when none is.
		Staging *FreeStaging(int64_t frameNumber);
		Staging *MakeStaging();

		std::vector<Staging> staging;
		size_t current = 0; // the staging buffer of the latest fill
		bool mUploaded = true;
		bool isIndexBuffer = false;
		bool mapped = false;
	};
}
