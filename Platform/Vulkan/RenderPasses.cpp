/*
 * Builds single-subpass graphics render passes from a list of colour formats and an optional depth
 * format. One overload expands a count and a format into such a list and hands it to the other,
 * which describes each attachment, the subpass that refers to them by index and two external
 * dependencies, then makes one Vulkan call. Nothing is kept between calls: the caller owns the
 * render pass it receives and must destroy it.
 */
#include "Platform/Vulkan/RenderPasses.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"

#include <algorithm>
#include <vector>

namespace vanto::vulkan
{
	VkResult CreateRenderPass(VkDevice device, VkRenderPass *out, int colourCount, crossplatform::PixelFormat colourFormat,
							 crossplatform::PixelFormat depthFormat, bool clear, int samples)
	{
		// The clamp turns a negative count into an empty list, where size_t(-1) would ask for an
		// enormous vector. A count of 3 gives three copies of colourFormat; 0 leaves a pass with
		// depth alone, or with no attachments when depthFormat is UNKNOWN.
		return CreateRenderPass(device, out, std::vector<crossplatform::PixelFormat>(size_t(std::max(colourCount, 0)), colourFormat), depthFormat, clear,
								samples);
	}

	VkResult CreateRenderPass(VkDevice device, VkRenderPass *out, const std::vector<crossplatform::PixelFormat> &colourFormats,
							 crossplatform::PixelFormat depthFormat, bool clear, int samples)
	{
		bool hasDepth = depthFormat != crossplatform::PixelFormat::UNKNOWN;
		// Vulkan's sample count bits have the value of the count they stand for, so 4 casts to
		// VK_SAMPLE_COUNT_4_BIT. The cast holds only for powers of two up to 64; 0 and negative
		// values become one sample.
		VkSampleCountFlagBits sampleCount = samples > 1 ? VkSampleCountFlagBits(samples) : VK_SAMPLE_COUNT_1_BIT;
		const int colourCount = int(colourFormats.size());

		std::vector<VkAttachmentDescription> attachments;
		std::vector<VkAttachmentReference> colourRefs;
		for (int i = 0; i < colourCount; ++i)
		{
			VkAttachmentDescription a{};
			a.format = crossplatform::ToVulkanFormat(colourFormats[size_t(i)]);
			a.samples = sampleCount;
			a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
			a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
			a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
			// UNDEFINED lets the driver drop the old contents, which is acceptable only because
			// they are cleared. LOAD needs the layout the image is really in, so the user of a
			// loading pass must have moved it there first.
			a.initialLayout = clear ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
			a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
			attachments.push_back(a);
			colourRefs.push_back({uint32_t(i), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
		}
		// An attachment's index is its place in the list, and depth is added after the colours:
		// with three colours they are 0 to 2 and depth is 3.
		VkAttachmentReference depthRef{uint32_t(colourCount), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
		if (hasDepth)
		{
			VkAttachmentDescription a{};
			a.format = crossplatform::ToVulkanFormat(depthFormat);
			a.samples = sampleCount;
			a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
			a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			// Stencil values live in the depth image, so they are loaded and stored along with the
			// depth; colour formats have none, hence DONT_CARE above.
			a.stencilLoadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
			a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
			a.initialLayout = clear ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
			a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
			attachments.push_back(a);
		}

		VkSubpassDescription subpass{};
		subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
		subpass.colorAttachmentCount = uint32_t(colourCount);
		subpass.pColorAttachments = colourRefs.data();
		subpass.pDepthStencilAttachment = hasDepth ? &depthRef : nullptr;

		// Draws share a render pass while their targets stay the same; these
		// order the pass against every write before it (draws, dispatches,
		// copies) and every use after it, so they need no barriers of their own.
		const VkPipelineStageFlags writers = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
											 VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
											 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
		const VkAccessFlags writes = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
									 VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
		const VkPipelineStageFlags users = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
										   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
										   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
		const VkAccessFlags uses = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
								   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_UNIFORM_READ_BIT;
		VkSubpassDependency dependencies[2] = {};
		dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
		dependencies[0].dstSubpass = 0;
		dependencies[0].srcStageMask = writers;
		dependencies[0].srcAccessMask = writes;
		dependencies[0].dstStageMask = users;
		dependencies[0].dstAccessMask = uses;
		dependencies[1].srcSubpass = 0;
		dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
		// The pass's attachment writes, store operations included, end in these stages: colour in
		// the output stage, depth and stencil in the late tests.
		dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
		dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
		dependencies[1].dstStageMask = users | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
		dependencies[1].dstAccessMask = uses | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;

		VkRenderPassCreateInfo info{};

		info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
		info.attachmentCount = uint32_t(attachments.size());
		info.pAttachments = attachments.data();
		info.subpassCount = 1;
		info.pSubpasses = &subpass;
		info.dependencyCount = 2;
		info.pDependencies = dependencies;
		// Vulkan reads the description during this call only, so the local vectors and arrays
		// behind its pointers need to live no longer.
		return vkCreateRenderPass(device, &info, nullptr, out);
	}
}
