// The Vulkan test host lends one device to every test of the program: a test
// must not fail on the messages of the one before it, nor be stopped by the
// recording that one left open.
#include "VulkanTestHost.h"

#include <gtest/gtest.h>

using namespace vanto;

TEST(VulkanTestHostLending, AHostSeesOnlyItsOwnMessagesAndRecordsAfterOneLeftOpen)
{
	VkDevice lent = VK_NULL_HANDLE;
	{
		test::VulkanTestHost earlier;
		ASSERT_TRUE(earlier.IsValid()) << earlier.GetFailure();
		lent = earlier.GetDevice().device;
		VkBufferCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
		info.size = 0; // invalid: a buffer needs a size
		info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
		VkBuffer buffer = VK_NULL_HANDLE;
		vkCreateBuffer(earlier.GetDevice().device, &info, nullptr, &buffer);
		if (buffer)
			vkDestroyBuffer(earlier.GetDevice().device, buffer, nullptr);
		EXPECT_FALSE(earlier.GetMessages().empty());
		earlier.Begin(); // left recording, as a test that stops on a failure leaves it
	}
	test::VulkanTestHost later;
	ASSERT_TRUE(later.IsValid()) << later.GetFailure();
	EXPECT_EQ(later.GetDevice().device, lent) << "the program's device is lent again, not made again";
	EXPECT_TRUE(later.GetMessages().empty()) << later.GetMessages().front();
	later.Begin();
	EXPECT_TRUE(later.SubmitAndWait());
	EXPECT_TRUE(later.GetMessages().empty()) << later.GetMessages().front();
}
