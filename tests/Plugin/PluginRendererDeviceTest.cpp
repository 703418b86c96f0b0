// The plug-in renderer on lavapipe, made and released by the plug-in's life
// cycle as a host's hand-over asks: it draws a noon sky into a small
// half-float target with the host's depth. The PNG is written beside the
// test program.
#include "../Vulkan/RendererDeviceFixture.h"
#include "HostFrame.h"
#include "../Vulkan/LentDevice.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vanto;

namespace
{
	constexpr int kFrameWidth = 128, kFrameHeight = 64;
	using vanto::test::kDegrees;

	class PluginRendererDevice : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			lifeCycle.PushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			lifeCycle.PushPath("TexturePath", (test::DataDir() + "/Textures").c_str());
			lifeCycle.SetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN,
												  PluginLifeCycle::kDeviceInitialise);
			ASSERT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
		}
		void TearDown() override
		{
			lifeCycle.ShutDownInterface();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		PluginCelvaneRenderer *Renderer() const { return lifeCycle.GetRenderer() ? lifeCycle.GetRenderer()->GetPluginRenderer() : nullptr; }

		// The program's device, handed over and withdrawn by each test as a host does.
		vulkan::HeadlessDevice &device = test::LentVulkanDevice();
		PluginLifeCycle lifeCycle{PluginRendererFactory()};
	};
}

TEST_F(PluginRendererDevice, TheLifeCycleMakesTheRendererWithItsEnvironmentAndReleasesIt)
{
	PluginCelvaneRenderer *renderer = Renderer();
	ASSERT_NE(renderer, nullptr);
	ASSERT_NE(renderer->GetEnvironment(), nullptr);
	EXPECT_NE(renderer->GetEnvironment()->skyKeyframer, nullptr);
	EXPECT_EQ(renderer->GetRenderPlatform(), lifeCycle.GetRenderPlatform());
	EXPECT_EQ(renderer->interpolationMode, 0);
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	EXPECT_EQ(Renderer(), renderer);

	EXPECT_EQ(lifeCycle.ShutDownInterface(), RESULT_DONE);
	EXPECT_EQ(lifeCycle.GetRenderer(), nullptr);
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	ASSERT_NE(Renderer(), nullptr);
	EXPECT_EQ(Renderer()->GetRenderPlatform(), lifeCycle.GetRenderPlatform());
}

TEST_F(PluginRendererDevice, AFrameDrawsTheNoonSkyIntoTheHostsTarget)
{
	PluginCelvaneRenderer *renderer = Renderer();
	ASSERT_NE(renderer, nullptr);
	clouds::Environment *environment = renderer->GetEnvironment();
	sky::SkyKeyframer *sky = environment->skyKeyframer;
	sky->SetBrightnessPower(1.0f);
	sky->OverrideSunDirection(180.0f * kDegrees, 60.0f * kDegrees);
	environment->cloudKeyframer->SetVisible(false);
	// The smallest Worley volume and small cloud faces: at the default sizes
	// their work is most of the first frame on lavapipe, and the clouds are
	// hidden here.
	renderer->GetWeatherRenderer()->GetCloudRenderer()->worleySize = 16;
	renderer->GetWeatherRenderer()->SetMaxCubemapResolution(32);
	sky->Reset();
	environment->Update();
	sky->FinishTables();

	// Looking 45 degrees up, away from the sun, with a 90-degree vertical field:
	// the top row is the zenith.
	test::HostFrame frame(device, *renderer, kFrameWidth, kFrameHeight, 45.0f, 90.0f);
	ASSERT_TRUE(frame.Draw(1));
	EXPECT_EQ(renderer->frameNumber, 1);

	const std::vector<unsigned char> bytes = frame.ReadColour();
	ASSERT_EQ(bytes.size(), size_t(kFrameWidth * kFrameHeight * 8));
	auto channel = [&](int x, int y, int c) {
		uint16_t bits;
		std::memcpy(&bits, &bytes[(size_t(y * kFrameWidth + x) * 4 + size_t(c)) * 2], 2);
		return test::HalfBitsToFloat(bits);
	};
	// The sky at the zenith scatters blue most and red least.
	float zenith[3] = {};
	for (int c = 0; c < 3; ++c)
		for (int x = kFrameWidth / 2 - 4; x < kFrameWidth / 2 + 4; ++x)
			zenith[c] += channel(x, 1, c) / 8.0f;
	EXPECT_GT(zenith[2], zenith[1]);
	EXPECT_GT(zenith[1], zenith[0]);
	EXPECT_GT(zenith[0], 0.0f);

	float brightest = 0.0f;
	for (int y = 0; y < kFrameHeight; ++y)
		for (int x = 0; x < kFrameWidth; ++x)
			brightest = std::max(brightest, std::max({channel(x, y, 0), channel(x, y, 1), channel(x, y, 2)}));
	std::vector<unsigned char> rgba;
	for (int y = 0; y < kFrameHeight; ++y)
		for (int x = 0; x < kFrameWidth; ++x)
		{
			for (int c = 0; c < 3; ++c)
				rgba.push_back((unsigned char)(255.0f * std::pow(std::clamp(channel(x, y, c) / brightest, 0.0f, 1.0f), 1.0f / 2.2f)));
			rgba.push_back(255);
		}
	EXPECT_TRUE(test::WritePng("plugin-noon-sky.png", kFrameWidth, kFrameHeight, rgba));
}
