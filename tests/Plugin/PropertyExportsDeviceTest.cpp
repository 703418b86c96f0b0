// The property exports as a host calls them: the plug-in's own life cycle
// with a lavapipe device handed over through the C interface.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"
#include "Plugins/UE4/PluginRenderInterface/QueryExports.h"
#include "HostFrame.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "../Vulkan/LentDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
			// The exports work on state that outlives the fixture object, so each test goes
			// through the whole cycle: path and device first, then the interface is initialised
			// with them.
			StaticPushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN, 0);
			ASSERT_EQ(StaticInitInterface(), RESULT_DONE);
		}
		void TearDown() override
		{
			// The interface is shut down before the device is withdrawn with null pointers, and
			// the validation messages are read last so that those raised by the release count as
			// well.
			StaticShutDownInterface();
			StaticSetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, 1);
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		// The plugin's renderer and its cloud renderer's GPU generator, which
		// the placement textures reach.
		void FindGenerator(PluginCelvaneRenderer *&renderer, clouds::BaseGpuCloudGenerator *&generator)
		{
			// The assertions return from this helper only, so callers wrap the call in
			// ASSERT_NO_FATAL_FAILURE to stop before they use a null pointer.
			renderer = GetPluginRenderer();
			ASSERT_NE(renderer, nullptr);
			generator = dynamic_cast<clouds::BaseGpuCloudGenerator *>(
				renderer->GetWeatherRenderer()->GetCloudRenderer()->GetBaseGpuCloudGenerator());
			ASSERT_NE(generator, nullptr);
		}

		// The program's device, handed over and withdrawn by each test as a host does.
		vulkan::HeadlessDevice &device = test::LentVulkanDevice();
	};
}

TEST_F(PropertyExports, TimeAndProfilingTextThroughTheExports)
{
	StaticSetRenderFloat("time", 0.375f);
	EXPECT_FLOAT_EQ(StaticGetRenderFloat("Time"), 0.375f);
	// The same value is read by name and by code, and the two names differ in case, so both routes
	// must reach one setting.
	float byCode = 0.0f;
	StaticGet(StaticGetEnum("time"), &byCode);
	EXPECT_FLOAT_EQ(byCode, 0.375f);

	// The order matters here: asking for the profiling text is what turns profiling on, even with
	// a null buffer of size 0, so the flag is read once before the request and once after it.
	EXPECT_FALSE(StaticGetRenderBool("profiling"));
	EXPECT_EQ(StaticGetRenderString("profiling", nullptr, 0), 0);
	EXPECT_TRUE(StaticGetRenderBool("profiling"));
}

TEST_F(PropertyExports, StringsAreTruncatedToTheCallersBuffer)
{
	StaticSetRenderString("HighlightConstellation", "Lyra");
	char buffer[100];
	// Filling the buffer with 'x' first makes each byte that the export writes visible, including
	// any beyond the given size.
	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 100), 4);
	EXPECT_STREQ(buffer, "Lyra");

	std::memset(buffer, 'x', sizeof(buffer));
	// The result is the full length without the terminator, whatever fits. With size 3, "Lyra"
	// becomes 'L', 'y' and a terminator, the call still returns 4, and the fourth byte stays
	// untouched.
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 3), 4);
	EXPECT_STREQ(buffer, "Ly");
	EXPECT_EQ(buffer[3], 'x');

	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", buffer, 1), 4);
	EXPECT_EQ(buffer[0], 0);
	EXPECT_EQ(buffer[1], 'x');
	// A null buffer still gives the length, so a caller can ask for it before allocating, and the
	// size of 100 does not lead to a write.
	EXPECT_EQ(StaticGetRenderString("HighlightConstellationNames", nullptr, 100), 4);
}

// This is a plain TEST, so the fixture's SetUp does not run and no interface is initialised for
// it. It also relies on the fixture's tests having shut theirs down.
TEST(PropertyExportsWithoutRenderer, AnswerTheirFallbacks)
{
	EXPECT_EQ(StaticGetRenderFloat("time"), 0.0f);
	EXPECT_FALSE(StaticGetRenderBool("profiling"));
	char text[4] = {'a', 'b', 'c', 0};
	EXPECT_EQ(StaticGetRenderString("profiling", text, 4), 0);
	EXPECT_STREQ(text, "abc");
	// Only the code's own size is zeroed: a float code's buffer is one float.
	float buffer[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	// Code 2011 is a Float of 4 bytes, so only the first element changes. Code 4003 is a Vector3
	// of 12 bytes, which clears elements 0 to 2 and leaves the 4.0 in element 3.
	StaticGet(2011, buffer);
	EXPECT_EQ(buffer[0], 0.0f);
	EXPECT_EQ(buffer[1], 2.0f);
	StaticGet(4003, buffer);
	EXPECT_EQ(buffer[2], 0.0f);
	EXPECT_EQ(buffer[3], 4.0f);
	// Looking up a code and asking for the struct's size need no renderer, so these give real
	// answers rather than fallbacks.
	EXPECT_EQ(StaticGetEnum("latitudedegrees"), 2006);
	EXPECT_EQ(StaticGetRenderInt("sizeof:RenderFrameStruct", 0, nullptr), int(sizeof(RenderFrameStruct)));
}

TEST_F(PropertyExports, TheSubRenderersSettingsClampThroughTheExports)
{
	PluginCelvaneRenderer *renderer = GetPluginRenderer();
	ASSERT_NE(renderer, nullptr);
	// No frame is drawn in this test, so the view and its two-resolution framebuffer are asked for
	// directly before the settings are written.
	renderer->AddView(true);
	renderer->GetWeatherRenderer()->GetTwoResFramebuffer(0);
	const struct
	{
		const char *name;
		int value;
		int expected;
	} cases[] = {
		{"amortization", 0, 1},
		{"amortization", 100, 64},
		{"WorleyTextureSize", 1000, 256},
		{"maximumcubemapresolution", 8, 16},
	};
	// The limits show only when the value is read back: for amortization, 0 comes back as 1 and
	// 100 as 64.
	for (const auto &c : cases)
	{
		StaticSetRenderInt(c.name, c.value);
		EXPECT_EQ(StaticGetRenderInt(c.name, 0, nullptr), c.expected) << c.name << " " << c.value;
	}
	int worley = 0;
	// StaticGet takes a float pointer for every kind of property, but an Int code fills the 4
	// bytes with an integer, so the address of an int is passed and no float conversion takes
	// place.
	StaticGet(StaticGetEnum("worleytexturesize"), reinterpret_cast<float *>(&worley));
	EXPECT_EQ(worley, 256);
	// Written as a float and read as an int, the one setting answers to both types: 40.0 is
	// limited to 16.
	StaticSetRenderFloat("downscale", 40.0f);
	EXPECT_EQ(StaticGetRenderInt("downscale", 0, nullptr), 16);
}

// The weather renderer makes these sub-renderers only where its factories give them.
TEST_F(PropertyExports, GodRaysGridAndRainFallSpeedClampThroughTheExports)
{
	PluginCelvaneRenderer *renderer = GetPluginRenderer();
	ASSERT_NE(renderer, nullptr);
	if (!renderer->GetWeatherRenderer()->GetAtmosphericsRenderer() || !renderer->GetWeatherRenderer()->GetPrecipitationRenderer())
		GTEST_SKIP() << "no atmospherics or precipitation renderer in this build";
	// The value 3 is raised to the lower limit of 8, while 96 below is within range and kept. The
	// property name has a dot before the axis, but the name that gives its code has none.
	StaticSetRenderInt("godraysgrid.y", 3);
	EXPECT_EQ(StaticGetRenderInt("godraysgrid.y", 0, nullptr), 8);
	StaticSetRenderInt("godraysgrid.x", 96);
	int grid = 0;
	StaticGet(StaticGetEnum("godraysgridx"), reinterpret_cast<float *>(&grid));
	EXPECT_EQ(grid, 96);
	// One write reaches two owners, the precipitation renderer and the cloud keyframer, and both
	// must hold the limited value: 3 becomes 6 in each.
	StaticSetRenderFloat("render:rainfallspeedms", 3.0f);
	EXPECT_FLOAT_EQ(renderer->GetWeatherRenderer()->GetPrecipitationRenderer()->GetRainFallSpeedMS(), 6.0f);
	EXPECT_FLOAT_EQ(renderer->GetEnvironment()->cloudKeyframer->GetRainFallSpeedMS(), 6.0f);
	StaticSetRenderFloat("nearestrainmetres", 2.5f);
	float nearest = 0.0f;
	StaticGet(2003, &nearest);
	EXPECT_FLOAT_EQ(nearest, 2.5f);
}

TEST_F(PropertyExports, APointQueryIsValidAfterThreeFrames)
{
	PluginCelvaneRenderer *renderer = GetPluginRenderer();
	ASSERT_NE(renderer, nullptr);
	test::HostFrame frame(device, *renderer, 64, 32, 10.0f, 60.0f);
	// The smallest Worley volume and small cloud faces keep the first frames
	// cheap on lavapipe; the answers are checked for their timing and range,
	// not the clouds' shape.
	StaticSetRenderInt("worleytexturesize", 16);
	StaticSetRenderInt("maximumcubemapresolution", 32);
	const float position[3] = {0.0f, 0.0f, 1500.0f};
	clouds::VolumeQueryResult result;
	// A non-zero start value shows that the export itself writes 0 when it has no answer yet.
	result.valid = 5;
	StaticCloudPointQuery(7, position, &result);
	EXPECT_EQ(result.valid, 0);
	// The first answer for the shortcut's own id is not computed yet: no cloud, full shadow.
	EXPECT_EQ(StaticGetRenderFloatAtPosition("cloudshadow", position), 1.0f);
	// The request starts out marked valid, so the false checked below must have been written by
	// the call.
	QueryRequest request{QueryRequest::kCloudPointQuery, 0, -1.0f, 8, {0.0f, 0.0f, 1500.0f}, true};
	StaticProcessQueries(1, &request);
	EXPECT_FALSE(request.valid);

	// The first frame dispatches the queries; the platform reads a dispatch
	// back three frames later.
	for (int f = 1; f <= 4; ++f)
		ASSERT_TRUE(frame.Draw(f));
	// The id and position are those of the first call: that call only registered the query, and
	// this one collects its answer.
	StaticCloudPointQuery(7, position, &result);
	EXPECT_NE(result.valid, 0);
	EXPECT_NEAR(result.pos.z, 1.5f, 1e-4f);	// the position, in kilometres
	EXPECT_GE(result.density, 0.0f);
	EXPECT_LE(result.density, 1.0f);
	StaticProcessQueries(1, &request);
	EXPECT_TRUE(request.valid);
	// The batch request and the single call share id 8, so they must agree on the precipitation.
	// Code 2011 is a plain Float with no position, so the call below gives 0.
	EXPECT_EQ(request.precipitation, StaticGetFloatAtPosition(1001, position, 8));
	EXPECT_EQ(StaticGetFloatAtPosition(2011, position, 8), 0.0f);
}

TEST_F(PropertyExports, RemovingAPlacementTextureLetsGoOfItsWrapper)
{
	PluginCelvaneRenderer *renderer = nullptr;
	clouds::BaseGpuCloudGenerator *generator = nullptr;
	ASSERT_NO_FATAL_FAILURE(FindGenerator(renderer, generator));
	EXPECT_EQ(StaticSetCloudPlacementTexture(3, nullptr, nullptr, nullptr), RESULT_DONE);	// never set: nothing
	// A wrapper an earlier placement made, which the generator reads.
	std::unique_ptr<crossplatform::Texture> owned(renderer->GetRenderPlatform()->CreateTexture());
	owned->ensureTexture2DSizeAndFormat(renderer->GetRenderPlatform(), 4, 4, crossplatform::PixelFormat::R_8_UNORM);
	// Ownership leaves the test here: the renderer's map holds the raw pointer from now on, and
	// the test does not delete it.
	crossplatform::Texture *wrapper = owned.release();
	renderer->cloudPlacementTextures[3] = wrapper;
	generator->SetCloudPlacementTexture(3, wrapper, crossplatform::vec2(0.0f, 0.0f), crossplatform::vec2(1.0f, 1.0f));
	ASSERT_EQ(generator->GetPlacementTextures().count(3), 1u);

	// A null texture means removal. Both the renderer's map and the generator's must drop index 3,
	// or the generator would go on reading a wrapper that the renderer has let go.
	EXPECT_EQ(StaticSetCloudPlacementTexture(3, nullptr, nullptr, nullptr), RESULT_DONE);
	EXPECT_EQ(renderer->cloudPlacementTextures.count(3), 0u);
	EXPECT_EQ(generator->GetPlacementTextures().count(3), 0u);
}

TEST_F(PropertyExports, APlacementTextureWhoseSizeVulkanCannotReadIsNotPlaced)
{
	PluginCelvaneRenderer *renderer = nullptr;
	clouds::BaseGpuCloudGenerator *generator = nullptr;
	ASSERT_NO_FATAL_FAILURE(FindGenerator(renderer, generator));
	std::unique_ptr<crossplatform::Texture> host(renderer->GetRenderPlatform()->CreateTexture());
	host->ensureTexture2DSizeAndFormat(renderer->GetRenderPlatform(), 4, 4, crossplatform::PixelFormat::R_8_UNORM);
	const float offset[2] = {1.0f, 2.0f}, scale[2] = {3.0f, 4.0f};
	// What is passed is the bare Vulkan image, and Vulkan has no call that reads an image's size
	// back from its handle. The offset and scale are given, so they are not the cause of the
	// failure, and neither map may keep an entry for index 2.
	EXPECT_EQ(StaticSetCloudPlacementTexture(2, static_cast<vulkan::Texture *>(host.get())->GetImage(), offset, scale), RESULT_FAILED);
	EXPECT_EQ(generator->GetPlacementTextures().count(2), 0u);
	EXPECT_EQ(renderer->cloudPlacementTextures.count(2), 0u);
}
