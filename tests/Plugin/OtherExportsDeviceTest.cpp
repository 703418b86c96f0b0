// The sequence, keyframe and skylight exports on lavapipe, called in this
// process as a host calls them, with the renderer made through the exports.
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/KeyframeExports.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/SequenceExports.h"
#include "Plugins/UE4/PluginRenderInterface/SkylightExports.h"

#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Sky/SkyKeyframer.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "../Vulkan/LentDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

using namespace vanto;

namespace
{
	constexpr int kSkyKeyframes = 0;

	std::string FixtureText()
	{
		std::ifstream in(VANTO_CLOUDS_FIXTURES_DIR "/sequence.txt");
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	class OtherExportsDevice : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			StaticPushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			StaticPushPath("TexturePath", VANTO_DATA_DIR "/Textures");
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN, 0);
			ASSERT_EQ(StaticInitInterface(), RESULT_DONE);
		}
		void TearDown() override
		{
			EXPECT_EQ(StaticShutDownInterface(), RESULT_DONE);
			StaticSetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, 1);
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		// The program's device, handed over and withdrawn by each test as a host does.
		vulkan::HeadlessDevice &device = test::LentVulkanDevice();
	};
}

TEST_F(OtherExportsDevice, SequenceTextReplacesTheSequenceAndKeyframesFollowItsIds)
{
	const std::string fixture = FixtureText();
	ASSERT_FALSE(fixture.empty());
	ASSERT_EQ(StaticSetSequenceTxt(fixture.c_str()), RESULT_DONE);
	const int keyframes = StaticRenderGetNumKeyframes(kSkyKeyframes);
	EXPECT_EQ(keyframes, 8);
	// Nothing to parse, or text without a sequence, leaves it as it was.
	EXPECT_EQ(StaticSetSequenceTxt(""), RESULT_NOT_READY);
	EXPECT_EQ(StaticSetSequenceTxt("not a sequence"), RESULT_NOT_READY);
	EXPECT_EQ(StaticSetSequenceTxt(nullptr), RESULT_FAILED);
	EXPECT_EQ(StaticRenderGetNumKeyframes(kSkyKeyframes), keyframes);

	const int inserted = StaticRenderInsertKeyframe(kSkyKeyframes, 0.3f);
	ASSERT_NE(inserted, 0);
	EXPECT_EQ(StaticRenderGetKeyframeByIndex(kSkyKeyframes, 3), inserted);
	StaticRenderKeyframeSetFloat(inserted, "haze", 7.0f);
	EXPECT_EQ(StaticRenderKeyframeGetFloat(inserted, "haze"), 7.0f);
	EXPECT_EQ(StaticRenderGetKeyframeByIndex(kSkyKeyframes, keyframes + 1), 0);
	EXPECT_EQ(GetInterpolatedSkyKeyframeUniqueId(), 10);
	StaticRenderKeyframeSetFloat(10, "haze", 7.0f);
	EXPECT_TRUE(StaticRenderDeleteKeyframe(inserted));
	EXPECT_EQ(StaticRenderGetNumKeyframes(kSkyKeyframes), keyframes);
	EXPECT_EQ(StaticGetEnvironment(), GetPluginRenderer()->GetEnvironment());
}

TEST_F(OtherExportsDevice, ANewSequenceKeepsTheHostsInterpolationMode)
{
	StaticSetRenderInt("interpolationmode", 1);
	clouds::Environment *environment = StaticGetEnvironment();
	ASSERT_NE(environment, nullptr);
	ASSERT_EQ(environment->skyKeyframer->subdivisionMethod, 1);
	// Whatever the loaded keyframers start with, they take the host's mode.
	environment->skyKeyframer->subdivisionMethod = 0;
	environment->cloudKeyframer->subdivisionMethod = 0;
	ASSERT_EQ(StaticSetSequenceTxt(FixtureText().c_str()), RESULT_DONE);
	EXPECT_EQ(environment->skyKeyframer->subdivisionMethod, 1);
	EXPECT_EQ(environment->cloudKeyframer->subdivisionMethod, 1);
}

// Both read back from the GPU through the command buffer handed over, so they
// share the frames that bring their data back.
TEST_F(OtherExportsDevice, ASkylightAndAColourTableArriveAfterAFewFramesAndOnlyWhereTheHostMadeRoom)
{
	const int keyframe = StaticRenderGetKeyframeByIndex(kSkyKeyframes, 0);
	ASSERT_NE(keyframe, 0);
	constexpr int kX = 2, kY = 3, kZ = 4, kFloats = 4 * kX * kY * kZ;
	// One float more than the table holds is a guard the export must not write.
	std::vector<float> table(kFloats + 1, -7.0f);
	EXPECT_FALSE(StaticFillColourTable(keyframe, kX, kY, kZ, table.data(), kFloats - 1));
	EXPECT_FALSE(StaticFillColourTable(keyframe, kX, kY, kZ, table.data(), 0));
	EXPECT_FALSE(StaticFillColourTable(keyframe, 65536, 65536, 65536, table.data(), kFloats));
	// 4 x 2^63 floats: a product that wraps 64 bits to 0.
	EXPECT_FALSE(StaticFillColourTable(keyframe, 1 << 21, 1 << 21, 1 << 21, table.data(), kFloats));
	EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](float v) { return v == -7.0f; }));

	float texels[16] = {};
	EXPECT_EQ(StaticProbeSkylight(nullptr, 3, 0, 0, 0, 0, 2, 2, texels), RESULT_NO_SKYLIGHT);

	crossplatform::RenderPlatform *platform = GetPluginLifeCycle().GetRenderPlatform();
	std::unique_ptr<crossplatform::Texture> cube(platform->CreateTexture("host cube"));
	constexpr int kCubeSize = 16;
	ASSERT_TRUE(cube->ensureTextureArraySizeAndFormat(platform, kCubeSize, kCubeSize, 1, 1, crossplatform::PixelFormat::RGBA_16_FLOAT, false,
													   true, true));
	// The host keeps its cube as a colour target.
	device.Begin();
	static_cast<vulkan::Texture *>(cube.get())->SetLayout(*device.GetCommandBufferPointer(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	ASSERT_TRUE(device.SubmitAndWait());
	float coefficients[27] = {};
	CopySkylightStruct copy;
	copy.version = 1;
	copy.context = nullptr; // the handed-over command buffer
	copy.texture = static_cast<vulkan::Texture *>(cube.get())->GetImage();
	copy.cubeId = 3;
	copy.probeColours = coefficients;
	copy.order = 3;
	copy.updatePeriodFrames = 1;
	copy.blend = 2.0f; // taken as 0.99
	copy.amortization = 1;
	copy.allFaces = true;
	std::memset(&copy.allMips, 0xff, 1); // a host's true: any byte but 0
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	std::copy(identity, identity + 16, copy.orientation);
	copy.exposure = copy.gamma = 1.0f;
	copy.cubemapSize = kCubeSize;
	copy.pixelFormat = int(crossplatform::PixelFormat::RGBA_16_FLOAT);
	// Cube ids whose view ids would be a host view's (negative ones) or pass INT_MAX.
	for (const int cubeId : {-CopySkylightStruct::kCubeViewOffset, -1, INT_MAX})
	{
		CopySkylightStruct outside = copy;
		outside.cubeId = cubeId;
		EXPECT_EQ(StaticCopySkylight3(&outside), RESULT_FAILED) << cubeId;
		EXPECT_EQ(StaticProbeSkylight(nullptr, cubeId, 0, 0, 0, 0, 2, 2, texels), RESULT_NO_SKYLIGHT) << cubeId;
	}
	// Values that are not finite numbers would fill the cubemap and coefficients with NaNs, a negative exposure with negative radiances.
	const std::pair<float *, float> refused[] = {{&copy.exposure, std::numeric_limits<float>::quiet_NaN()},
												 {&copy.exposure, -1.0f},
												 {&copy.gamma, std::numeric_limits<float>::quiet_NaN()},
												 {&copy.orientation[5], std::numeric_limits<float>::infinity()},
												 {&copy.groundColour[1], std::numeric_limits<float>::quiet_NaN()}};
	for (const auto &[value, bad] : refused)
	{
		const float kept = *value;
		*value = bad;
		EXPECT_EQ(StaticCopySkylight3(&copy), RESULT_FAILED) << bad;
		*value = kept;
	}

	// Frames of a small view; the skylight is drawn in each frame's update.
	// The smallest Worley volume and small cloud faces keep the first frames
	// cheap on lavapipe: what arrives is checked, not the clouds' shape.
	StaticSetRenderInt("worleytexturesize", 16);
	StaticSetRenderInt("maximumcubemapresolution", 32);
	ASSERT_EQ(StaticGetRenderInt("worleytexturesize", 0, nullptr), 16);
	host::HostTargets targets(device, 32, 16);
	ASSERT_TRUE(targets.IsValid()) << targets.GetFailure();
	int key = 0;
	const int view = StaticGetOrAddView(&key);
	const host::Matrix camera = host::MakeHostViewMatrix(100.0f, 1.5f, 0.2f), lens = host::MakeHostProjection(1.0f, 2.0f, 0.1f);
	std::vector<int> answers;
	bool filled = false;
	for (int frameNumber = 1; frameNumber <= 12 && (answers.empty() || answers.back() != RESULT_DONE || !filled); ++frameNumber)
	{
		RenderFrameStruct frame = host::DescribeFrame(device, targets, view, camera, lens, frameNumber);
		device.Begin();
		targets.RecordClear(*device.GetCommandBufferPointer());
		EXPECT_EQ(StaticRenderFrame2(&frame), RESULT_DONE);
		if (answers.empty() || answers.back() != RESULT_DONE)
			answers.push_back(StaticCopySkylight3(&copy));
		filled = filled || StaticFillColourTable(keyframe, kX, kY, kZ, table.data(), kFloats);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	ASSERT_FALSE(answers.empty());
	EXPECT_EQ(answers.front(), RESULT_NOT_READY);
	EXPECT_EQ(answers.back(), RESULT_DONE) << answers.size() << " frames";
	ASSERT_TRUE(filled) << "the colour table's read-back never arrived";
	EXPECT_TRUE(std::none_of(table.begin(), table.begin() + kFloats, [](float v) { return v == -7.0f; }));
	EXPECT_EQ(table.back(), -7.0f);
	// The sky's light in the coefficients' constant band.
	EXPECT_GT(coefficients[2], 0.0f);
	cube.reset();
}

