// The property exports as a host calls them: the plug-in's own life cycle
// with a lavapipe device handed over through the C interface.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vanto;

namespace
{
	class PropertyExports : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			StaticPushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN, 0);
			ASSERT_EQ(StaticInitInterface(), RESULT_DONE);
		}
		void TearDown() override
		{
			StaticShutDownInterface();
			StaticSetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, 1);
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		vulkan::HeadlessDevice device{true};
	};
}

TEST_F(PropertyExports, TimeAndProfilingTextThroughTheExports)
{
	StaticSetRenderFloat("time", 0.375f);
	EXPECT_FLOAT_EQ(StaticGetRenderFloat("Time"), 0.375f);
	float byCode = 0.0f;
	StaticGet(StaticGetEnum("time"), &byCode);
	EXPECT_FLOAT_EQ(byCode, 0.375f);

	EXPECT_FALSE(StaticGetRenderBool("profiling"));
	EXPECT_EQ(StaticGetRenderString("profiling", nullptr, 0), 0);
	EXPECT_TRUE(StaticGetRenderBool("profiling"));
}

TEST_F(PropertyExports, StringsAreTruncatedToTheCallersBuffer)
{
	StaticSetRenderString("HighlightConstellation", "Lyra");
	char buffer[100];
	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 100), 4);
	EXPECT_STREQ(buffer, "Lyra");

	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 3), 4);
	EXPECT_STREQ(buffer, "Ly");
	EXPECT_EQ(buffer[3], 'x');

	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 1), 4);
	EXPECT_EQ(buffer[0], 0);
	EXPECT_EQ(buffer[1], 'x');
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", nullptr, 100), 4);
}

TEST(PropertyExportsWithoutRenderer, AnswerTheirFallbacks)
{
	EXPECT_EQ(StaticGetRenderFloat("time"), 0.0f);
	EXPECT_FALSE(StaticGetRenderBool("profiling"));
	char text[4] = {'a', 'b', 'c', 0};
	EXPECT_EQ(StaticGetRenderString("profiling", text, 4), 0);
	EXPECT_STREQ(text, "abc");
	// Only the code's own size is zeroed: a float code's buffer is one float.
	float buffer[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	StaticGet(2011, buffer);
	EXPECT_EQ(buffer[0], 0.0f);
	EXPECT_EQ(buffer[1], 2.0f);
	StaticGet(4003, buffer);
	EXPECT_EQ(buffer[2], 0.0f);
	EXPECT_EQ(buffer[3], 4.0f);
	EXPECT_EQ(StaticGetEnum("latitudedegrees"), 2006);
	EXPECT_EQ(StaticGetRenderInt("sizeof:RenderFrameStruct", 0, nullptr), int(sizeof(RenderFrameStruct)));
}
