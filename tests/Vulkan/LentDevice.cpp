#include "LentDevice.h"

#include <cerrno>
#include <memory>

namespace vanto::test
{
	vulkan::HeadlessDevice &LentVulkanDevice()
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
