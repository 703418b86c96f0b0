/*
 * Joins a render platform of its own to the lent device, and reads one mip and layer of a texture
 * back as bytes.
 */
#include "VulkanTestHost.h"

#include "LentDevice.h"

#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "Platform/Vulkan/Texture.h"

#include <algorithm>

namespace vanto::test
{
	VulkanTestHost::VulkanTestHost() : device(LentVulkanDevice()) {}

	void VulkanTestHost::RestorePlatform()
	{
		platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
		platform.RestoreDeviceObjects(device.GetDeviceRecord());
	}

	std::vector<unsigned char> VulkanTestHost::ReadTexture(crossplatform::Texture *t, const TextureRead &what)
	{
		auto *v = static_cast<vulkan::Texture *>(t);
		// A null t stays null through the cast, so this return also guards the uses of t below.
		if (!v || v->GetImage() == VK_NULL_HANDLE)
			return {};
		// Halves the size per mip but stops at 1: 5 texels give 2 at mip 1 and 1 at mip 3.
		const auto mipSize = [&](int size) { return uint32_t(std::max(1, size >> what.mip)); };
		const VkExtent3D extent{mipSize(t->GetWidth()), mipSize(t->GetLength()), t->GetDimension() == 3 ? mipSize(t->GetDepth()) : 1u};
		// Asked for this layer and mip, since Vulkan lets subresources of one image differ in
		// layout.
		const VkImageLayout layout = v->GetLayout(what.layer, what.mip);
		return device.ReadImage(v->GetImage(), crossplatform::ToVulkanFormat(t->GetFormat()), layout, layout, extent, uint32_t(what.layer),
								uint32_t(what.mip), what.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT);
	}
}
