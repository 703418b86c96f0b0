#include "Plugins/UE4/PluginRenderInterface/FrameRenderFlags.h"

#include <gtest/gtest.h>

using namespace vanto;

TEST(FrameRenderFlags, ViewTypeFollowsTheStereoBits)
{
	const int cases[][2] = {{0, 0},	   {0x20, 1},		   {0x20 | 0x40, 3}, {0x40, 0}, {0x100, 2}, {0x100 | 0x20, 2},
							{0x100 | 0x20 | 0x40, 2}, {0x10 | 0x80 | 0x200, 0}, {~0, 2}};
	for (const auto &c : cases)
		EXPECT_EQ(ViewTypeOfFrame(c[0]), c[1]) << std::hex << c[0];
}

TEST(FrameRenderFlags, MainPassWord)
{
	const struct
	{
		bool cubemap;
		int viewType;
		bool depthBlend;
		uint32_t flags;
	} cases[] = {
		{false, 0, true, 0x1A78},		   // the standard word
		{false, 0, false, 0x1278},		   // without depth blending
		{false, 1, true, 0x1A7A},		   // one stereo eye
		{false, 3, false, 0x127E},		   // an eye that reuses the other's low resolution
		{false, 2, true, 0x1E7A},		   // both eyes in one target
		{true, 0, true, 0x241},			   // a cubemap face: sky, clouds and background only
		{true, 3, false, 0x241},		   // ... whatever the stereo bits say
	};
	for (const auto &c : cases)
		EXPECT_EQ(uint32_t(MainPassRenderFlags(c.cubemap, c.viewType, c.depthBlend)), c.flags)
			<< c.cubemap << " " << c.viewType << " " << c.depthBlend;
}

TEST(FrameRenderFlags, PostTranslucentPassWord)
{
	const struct
	{
		int viewType;
		bool clear;
		uint32_t flags;
	} cases[] = {{0, false, 0x180}, {0, true, 0x2180}, {1, false, 0x182}, {3, false, 0x182}, {2, true, 0x2186}};
	for (const auto &c : cases)
		EXPECT_EQ(uint32_t(PostTranslucentRenderFlags(c.viewType, c.clear)), c.flags) << c.viewType << " " << c.clear;
}
