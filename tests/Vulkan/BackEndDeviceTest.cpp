// What every back end does alike, through the platform's interface alone:
// timestamp queries, a cleared target read back, and a constant block that
// outlasts the pass it was set for.
#include "DeviceTestFixture.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/Query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace vanto;

namespace
{
	using BackEndDevice = test::DeviceTest;
	using BackEndTargets = test::DeviceTest;
	using BackEndEffects = test::DeviceTest;
}

// A timestamp answers a few frames after it is written (each back end keeps
// its own ring), and later frames' timestamps are later.
TEST_P(BackEndDevice, TimestampQueriesAnswerAFewFramesLateAndIncrease)
{
	std::unique_ptr<crossplatform::Query> query(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	ASSERT_NE(query, nullptr);
	query->RestoreDeviceObjects(&platform);
	std::vector<uint64_t> times;
	int firstAnswer = -1;
	for (int frame = 1; frame <= 12; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		uint64_t t = 0;
		if (query->GetData(context, &t, sizeof(t)))
		{
			if (firstAnswer < 0)
				firstAnswer = frame;
			times.push_back(t);
		}
		else
		{
			EXPECT_LT(firstAnswer, 0) << "no answer after the first, frame " << frame;
		}
		query->Begin(context);
		query->End(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	ASSERT_GE(times.size(), 4u) << "first answer in frame " << firstAnswer;
	EXPECT_GT(times.front(), 0u);
	for (size_t i = 1; i < times.size(); ++i)
		EXPECT_GT(times[i], times[i - 1]) << i;
	query->InvalidateDeviceObjects();
}

TEST_P(BackEndDevice, TheDisjointQueryAnswersATimestampFrequencyAtOnce)
{
	std::unique_ptr<crossplatform::Query> disjoint(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP_DISJOINT));
	ASSERT_NE(disjoint, nullptr);
	disjoint->RestoreDeviceObjects(&platform);
	crossplatform::TimestampDisjointData data;
	data.disjoint = -1;
	EXPECT_TRUE(disjoint->GetData(context, &data, sizeof(data)));
	EXPECT_GT(data.frequency, 0u);
	EXPECT_EQ(data.disjoint, 0);
}

// A framebuffer's colour cleared in one frame reads back as the clear colour
// everywhere, and a second clear in the next frame replaces it.
TEST_P(BackEndTargets, ClearsAFramebufferAndReadsItBack)
{
	std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer("cleared"));
	ASSERT_NE(fb, nullptr);
	fb->SetFormat(crossplatform::PixelFormat::RGBA_8_UNORM);
	fb->SetWidthAndHeight(16, 16, 1);
	fb->RestoreDeviceObjects(&platform);
	const std::vector<unsigned char> green{0, 255, 0, 255}, blue{0, 0, 255, 255};
	for (const std::vector<unsigned char> *colour : {&green, &blue})
	{
		context.frameNumber++;
		device.Begin();
		fb->Activate(context);
		fb->Clear(context, (*colour)[0] / 255.0f, (*colour)[1] / 255.0f, (*colour)[2] / 255.0f, 1.0f, 1.0f);
		fb->Deactivate(context);
		ASSERT_TRUE(device.SubmitAndWait());
		const std::vector<unsigned char> texels = device.ReadTexture(fb->GetTexture());
		ASSERT_EQ(texels.size(), size_t(16 * 16 * 4));
		for (size_t i = 0; i < texels.size(); i += 4)
			ASSERT_EQ(std::vector<unsigned char>(texels.begin() + long(i), texels.begin() + long(i) + 4), *colour) << "texel " << i / 4;
	}
	fb->InvalidateDeviceObjects();
}

// A constant block set once serves each pass applied after it, also after the
// pass before was unapplied and its textures unbound: two compute clears of
// the debug effect, the block set before the first only.
TEST_P(BackEndEffects, AConstantBlockStaysBoundAfterThePassBeforeIsUnbound)
{
	std::unique_ptr<crossplatform::Effect> debug;
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	constexpr int kSize = 8;
	std::unique_ptr<crossplatform::Texture> textures[2] = {std::unique_ptr<crossplatform::Texture>(platform.CreateTexture("first")),
														   std::unique_ptr<crossplatform::Texture>(platform.CreateTexture("second"))};
	for (auto &t : textures)
		t->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, crossplatform::PixelFormat::RGBA_8_UNORM, true, false);
	const unsigned char colour[4] = {51, 102, 204, 255};
	constants.debugColour = crossplatform::vec4(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
	device.Begin();
	debug->SetConstantBuffer(context, &constants);
	for (auto &t : textures)
	{
		debug->SetUnorderedAccessView(context, "FastClearTarget", t.get());
		debug->Apply(context, "compute_clear", 0);
		platform.DispatchCompute(context, 1, 1, 1);
		debug->SetUnorderedAccessView(context, "FastClearTarget", nullptr);
		debug->Unapply(context);
		debug->UnbindTextures(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());
	for (int i = 0; i < 2; ++i)
	{
		const std::vector<unsigned char> texels = device.ReadTexture(textures[i].get());
		ASSERT_EQ(texels.size(), size_t(kSize * kSize * 4)) << i;
		for (size_t k = 0; k < texels.size(); ++k)
			ASSERT_NEAR(texels[k], colour[k % 4], 1) << "texture " << i << ", texel " << k / 4;
	}
	for (auto &t : textures)
		t.reset();
	debug.reset();
	constants.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(BackEndDevice, test::Needs::Nothing);
VANTO_DEVICE_SUITE(BackEndTargets, test::Needs::Textures | test::Needs::Targets);
VANTO_DEVICE_SUITE(BackEndEffects, test::Needs::Textures | test::Needs::Effects);
