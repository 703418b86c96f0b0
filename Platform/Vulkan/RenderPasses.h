#pragma once
// Render passes of framebuffers and render-target textures.
#include "Platform/CrossPlatform/PixelFormat.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace vanto::vulkan
{
	// colourCount colour attachments of colourFormat, then a depth attachment
	// when depthFormat is not UNKNOWN; every attachment has `samples` samples (one
	// when samples is 1 or less). Without clear the attachments are loaded, so
	// a draw keeps what earlier draws wrote: they are then expected in their
	// attachment layout, which is also the layout they are left in. With clear
	// they start undefined and are cleared. External dependencies make earlier
	// writes visible to the pass and the pass's writes to what follows.
	// Returns the result of vkCreateRenderPass.
	VkResult CreateRenderPass(VkDevice device, VkRenderPass *out, int colourCount, crossplatform::PixelFormat colourFormat,
							 crossplatform::PixelFormat depthFormat, bool clear, int samples);
	// The same with one colour attachment per listed format, in that order.
	VkResult CreateRenderPass(VkDevice device, VkRenderPass *out, const std::vector<crossplatform::PixelFormat> &colourFormats,
							 crossplatform::PixelFormat depthFormat, bool clear, int samples);
}
