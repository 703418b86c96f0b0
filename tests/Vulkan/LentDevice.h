#pragma once
// The program's lavapipe device with the validation layer on, made once and
// lent to each test that asks (an instance with the layer and a device cost
// more than most tests). Each borrower gets it idle, its command buffer reset
// (a failed test may leave it recording) and only the messages of its own time
// (a new device's are those of its making), as a new device would be; a test
// that left it lost or unusable gets a new one, so one test's fault does not
// fail those after it.
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::test
{
	vulkan::HeadlessDevice &LentVulkanDevice();
}
