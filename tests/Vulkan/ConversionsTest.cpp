// Translations of engine codes to Vulkan values.
#include "Platform/Vulkan/Conversions.h"
#include "support/StreamCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vanto::vulkan;

// Format codes are passed as raw integers and checked for bytes per texel and channel count. The
// two are independent: code 21 has 4 bytes for 3 channels, while code 22 has 3 bytes for the same
// 3. A pair of zeros is the expected answer for codes without an upload size, such as 0, 3, 13 and
// 39.
TEST(VulkanConversions, UploadSizesPerTexel)
{
	using vanto::crossplatform::PixelFormat;
	struct Case
	{
		int pixelFormat;
		int bytes, channels;
	} cases[] = {
		{1, 16, 4}, {4, 8, 4}, {12, 4, 4}, {21, 4, 3}, {22, 3, 3}, {31, 4, 1}, {33, 4, 1}, {34, 4, 1}, {37, 4, 1},
		{39, 0, 0}, {41, 2, 1}, {42, 2, 1}, {43, 1, 1}, {44, 1, 1}, {26, 4, 2}, {13, 0, 0}, {0, 0, 0}, {3, 0, 0},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FormatByteSize(PixelFormat(c.pixelFormat)), c.bytes) << c.pixelFormat;
		EXPECT_EQ(FormatChannelCount(PixelFormat(c.pixelFormat)), c.channels) << c.pixelFormat;
	}
}

// The conversions take plain integers, so besides the listed codes this pins down what several
// others fall back to. Callers get a usable Vulkan value for those instead of a failure.
TEST(VulkanConversions, StateCodesFollowTheirTables)
{
	EXPECT_EQ(ToVulkanTopology(0), VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);
	EXPECT_EQ(ToVulkanTopology(4), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
	EXPECT_EQ(ToVulkanTopology(5), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
	EXPECT_EQ(ToVulkanTopology(9), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP_WITH_ADJACENCY);
	EXPECT_EQ(ToVulkanCullMode(2), VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
	EXPECT_EQ(ToVulkanCullMode(3), VkCullModeFlags(VK_CULL_MODE_FRONT_AND_BACK));
	EXPECT_EQ(ToVulkanCullMode(7), VkCullModeFlags(VK_CULL_MODE_NONE));
	EXPECT_EQ(ToVulkanPolygonMode(1), VK_POLYGON_MODE_LINE);
	{
		// The inner block ends the capture of std::cerr right after the one conversion that is
		// expected to complain. Code 9 falls back to filled polygons and leaves a message.
		vanto::test::StreamCapture err(std::cerr);
		EXPECT_EQ(ToVulkanPolygonMode(9), VK_POLYGON_MODE_FILL);
		EXPECT_THAT(err.str(), ::testing::HasSubstr("Undefined polygon mode"));
	}
	// The index is the engine's code. Codes 0 to 7 cover Vulkan's eight compare operations in a
	// different order from Vulkan's own enum, so a cast could not replace the conversion. Code 8
	// gives LESS, the same as code 2.
	VkCompareOp compare[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL,
							 VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS};
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(ToVulkanCompareOp(i), compare[i]) << i;
	EXPECT_EQ(ToVulkanBlendFactor(0), VK_BLEND_FACTOR_ZERO);
	EXPECT_EQ(ToVulkanBlendFactor(5), VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
	EXPECT_EQ(ToVulkanBlendFactor(16), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA);
	// Code 16 still has a factor of its own; 17 and -1 both give ONE.
	EXPECT_EQ(ToVulkanBlendFactor(17), VK_BLEND_FACTOR_ONE);
	EXPECT_EQ(ToVulkanBlendFactor(-1), VK_BLEND_FACTOR_ONE);
	EXPECT_EQ(ToVulkanBlendOp(1), VK_BLEND_OP_ADD);
	EXPECT_EQ(ToVulkanBlendOp(2), VK_BLEND_OP_SUBTRACT);
	EXPECT_EQ(ToVulkanBlendOp(4), VK_BLEND_OP_MIN);
	EXPECT_EQ(ToVulkanFilter(0), VK_FILTER_NEAREST);
	EXPECT_EQ(ToVulkanFilter(1), VK_FILTER_LINEAR);
	// Filter code 2 gives the same linear filter as code 1; the mipmap conversion below is given
	// that code too.
	EXPECT_EQ(ToVulkanFilter(2), VK_FILTER_LINEAR);
	EXPECT_EQ(ToVulkanMipmapMode(2), VK_SAMPLER_MIPMAP_MODE_LINEAR);
	EXPECT_EQ(ToVulkanAddressMode(0), VK_SAMPLER_ADDRESS_MODE_REPEAT);
	EXPECT_EQ(ToVulkanAddressMode(1), VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
	EXPECT_EQ(ToVulkanAddressMode(2), VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
	// Layout codes are matched as whole values and not bit by bit: 4 alone is a colour attachment,
	// but 6, which is 4 + 2, gives UNDEFINED. The combined code 192, which is 128 + 64, has a
	// layout of its own.
	EXPECT_EQ(ToVulkanImageLayout(4), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	EXPECT_EQ(ToVulkanImageLayout(8), VK_IMAGE_LAYOUT_GENERAL);
	EXPECT_EQ(ToVulkanImageLayout(16), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
	EXPECT_EQ(ToVulkanImageLayout(192), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	EXPECT_EQ(ToVulkanImageLayout(6), VK_IMAGE_LAYOUT_UNDEFINED);
	EXPECT_EQ(ToVulkanImageLayout(0), VK_IMAGE_LAYOUT_UNDEFINED);
}
