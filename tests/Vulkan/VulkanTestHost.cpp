#include "VulkanTestHost.h"

#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "Platform/Vulkan/Texture.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vanto::test
{
	namespace
	{
		// The program's device, made again when a test left it lost or unusable,
		// so one test's fault does not fail those after it. Each test gets it
		// idle, its command buffer reset (a failed test may leave it recording)
		// and only the messages of its own time (a new device's are those of
		// its making), as a new device would be.
		vulkan::HeadlessDevice &LentDevice()
		{
			static std::unique_ptr<vulkan::HeadlessDevice> device;
			const int saved = errno; // the driver's calls leave errno set; tests look at it
			if (!device || !device->IsValid() || vkDeviceWaitIdle(device->device) != VK_SUCCESS)
			{
				device.reset(); // the old instance goes before the new one is made
				device = std::make_unique<vulkan::HeadlessDevice>(true);
			}
			else
			{
				vkResetCommandBuffer(*device->GetCommandBufferPointer(), 0);
				device->ClearValidationMessages();
			}
			errno = saved;
			return *device;
		}
	}

	VulkanTestHost::VulkanTestHost() : device(LentDevice()) {}

	void VulkanTestHost::RestorePlatform()
	{
		platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
		platform.RestoreDeviceObjects(device.GetDeviceRecord());
	}

	std::vector<unsigned char> VulkanTestHost::ReadTexture(crossplatform::Texture *t, const TextureRead &what)
	{
		auto *v = static_cast<vulkan::Texture *>(t);
		if (!v || v->GetImage() == VK_NULL_HANDLE)
			return {};
		const auto mipSize = [&](int size) { return uint32_t(std::max(1, size >> what.mip)); };
		const VkExtent3D extent{mipSize(t->GetWidth()), mipSize(t->GetLength()), t->GetDimension() == 3 ? mipSize(t->GetDepth()) : 1u};
		const VkImageLayout layout = v->GetLayout(what.layer, what.mip);
		return device.ReadImage(v->GetImage(), crossplatform::ToVulkanFormat(t->GetFormat()), layout, layout, extent, uint32_t(what.layer),
								uint32_t(what.mip), what.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT);
	}
}
