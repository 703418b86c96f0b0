#pragma once
// The Vulkan back end as a host meets it.
//
// The hand-over (renderer type 21): the device is a pointer to three
// consecutive pointers, to the host's VkDevice, VkInstance and
// VkPhysicalDevice variables, which the host keeps alive while the plug-in
// runs; the context is a pointer to the host's VkCommandBuffer. The platform
// records into that command buffer and never submits, waits or fences. The
// default targets carry the wrapper of the host's colour image, since Vulkan
// draws into images rather than into a host's view.
#include "Platform/CrossPlatform/BackEnd.h"

namespace vanto::vulkan
{
	const crossplatform::BackEnd &GetBackEnd();
}
