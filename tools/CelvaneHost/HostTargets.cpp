/*
 * Makes a colour and a depth image in device memory, clears them at the start of a frame, reads
 * the colour back and describes both for the plug-in. The attachment layouts tie the methods
 * together: RecordClear leaves the images in them, and both the next RecordClear and ReadColour
 * expect to find them there. The first clear therefore has to come before any read-back. The
 * device is borrowed and must outlive this object.
 */
#include "tools/CelvaneHost/HostTargets.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/Vulkan/MemoryTypes.h"
#include "tools/CelvaneHost/HostTextureRecord.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

namespace vanto::host
{
	namespace
	{
		// The formats are stated again as pixel formats in DescribeColour and DescribeDepth, and
		// ReadColour converts half floats: all of these must change together.
		constexpr VkFormat kColourFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
		constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
		// Direct3D 12 resource states of the state word.
		constexpr uint32_t kStateRenderTarget = 0x4;
		constexpr uint32_t kStateDepthWrite = 0x10;

	}

	HostTargets::HostTargets(vulkan::HeadlessDevice &d, int w, int h) : device(d), width(w), height(h)
	{
		// The transfer usages serve this class itself: the clears write the images as transfer
		// destinations, and the read-back copies from the colour.
		if (!Create(colour, kColourFormat,
					VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
						VK_IMAGE_USAGE_TRANSFER_DST_BIT) ||
			!Create(depth, kDepthFormat,
					VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
						VK_IMAGE_USAGE_TRANSFER_DST_BIT))
		{
			// If either image fails, both go, so IsValid, which looks only at the handles, cannot
			// take a half-made pair for a good one.
			Destroy(colour);
			Destroy(depth);
		}
	}

	// Nothing here waits for the device, so work that uses the images must have finished before
	// this runs.
	HostTargets::~HostTargets()
	{
		Destroy(colour);
		Destroy(depth);
	}

	bool HostTargets::Create(Image &target, VkFormat format, VkImageUsageFlags usage)
	{
		VkImageCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
		info.imageType = VK_IMAGE_TYPE_2D;
		info.format = format;
		info.extent = {uint32_t(width), uint32_t(height), 1};
		info.mipLevels = 1;
		info.arrayLayers = 1;
		info.samples = VK_SAMPLE_COUNT_1_BIT;
		info.tiling = VK_IMAGE_TILING_OPTIMAL;
		info.usage = usage;
		info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
		info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
		if (vkCreateImage(device.device, &info, nullptr, &target.image) != VK_SUCCESS)
		{
			// Vulkan does not promise a usable handle after a failed call, and Destroy and IsValid
			// both go by the handle.
			target.image = VK_NULL_HANDLE;
			failure = "vkCreateImage failed";
			return false;
		}
		VkMemoryRequirements req;
		vkGetImageMemoryRequirements(device.device, target.image, &req);
		uint32_t memoryType = 0;
		const bool found = vulkan::FindMemoryTypeIndex(device.physicalDevice, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, memoryType);
		const VkMemoryAllocateInfo alloc = vulkan::MemoryAllocateInfo(req, memoryType);
		// The order matters: without a matching memory type nothing is allocated. A failure here
		// leaves the image, and perhaps its memory, for the constructor to destroy.
		if (!found || vkAllocateMemory(device.device, &alloc, nullptr, &target.memory) != VK_SUCCESS ||
			vkBindImageMemory(device.device, target.image, target.memory, 0) != VK_SUCCESS)
		{
			failure = "no device memory for a " + std::to_string(width) + "x" + std::to_string(height) + " image";
			return false;
		}
		return true;
	}

	void HostTargets::Destroy(Image &target)
	{
		if (target.image)
			vkDestroyImage(device.device, target.image, nullptr);
		if (target.memory)
			vkFreeMemory(device.device, target.memory, nullptr);
		// Empty handles make a second call harmless: after a failed constructor body the
		// destructor still runs and comes here again.
		target = {};
	}

	void HostTargets::RecordClear(VkCommandBuffer commandBuffer)
	{
		VkImageMemoryBarrier barriers[2]{};
		for (VkImageMemoryBarrier &b : barriers)
		{
			b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
			b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
			b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
			b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
			b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		}
		barriers[0].image = colour.image;
		// A new image has no contents to keep, so its first transition starts from the undefined
		// layout; later ones must name the layout the previous clear ended in.
		barriers[0].oldLayout = initialised ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
		barriers[0].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
		barriers[1].image = depth.image;
		barriers[1].oldLayout = initialised ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
		barriers[1].subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
		// The clear waits for all earlier commands on the queue, for an earlier frame may still be
		// using the same images.
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2, barriers);

		const VkClearColorValue black{};
		vkCmdClearColorImage(commandBuffer, colour.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &barriers[0].subresourceRange);
		const VkClearDepthStencilValue far{0.0f, 0};
		vkCmdClearDepthStencilImage(commandBuffer, depth.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &far, 1, &barriers[1].subresourceRange);

		// The same two barriers are turned round: the clears' writes become visible to whatever
		// stage touches the images next.
		for (VkImageMemoryBarrier &b : barriers)
		{
			b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
			b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
			b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
		}
		barriers[0].newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
		barriers[1].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 2, barriers);
		// Set when the commands are recorded, not when they run, so command buffers have to be
		// submitted in the order they were recorded.
		initialised = true;
	}

	std::vector<float> HostTargets::ReadColour()
	{
		// The colour attachment layout is passed for both layouts, which keeps the old layout
		// named by the next RecordClear true. A texel is four half floats, 8 bytes, so a 256x144
		// picture has 294912 bytes and becomes 147456 floats.
		std::vector<unsigned char> bytes =
			device.ReadImage(colour.image, kColourFormat, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
							 {uint32_t(width), uint32_t(height), 1});
		return vulkan::HalfTexelsToFloats(bytes);
	}

	ExternalTexture HostTargets::DescribeColour() const
	{
		// The state moves up 16 bits in the record: 0x4 becomes the state word 0x40000, and the
		// depth's 0x10 becomes 0x100000.
		return DescribeHostTexture(colour.image, width, height, int(crossplatform::PixelFormat::RGBA_16_FLOAT), kStateRenderTarget);
	}

	ExternalTexture HostTargets::DescribeDepth() const
	{
		return DescribeHostTexture(depth.image, width, height, int(crossplatform::PixelFormat::D_32_FLOAT), kStateDepthWrite);
	}
}
