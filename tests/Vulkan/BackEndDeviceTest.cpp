// What every back end does alike, through the platform's interface alone:
// timestamp queries, a cleared target read back, and a constant block that
// outlasts the pass it was set for but not its own destruction.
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

	// Compute clears by the debug effect into two small targets.
	class BackEndEffects : public test::DeviceTest
	{
	protected:
		static constexpr int kSize = 8;
		static constexpr unsigned char kColourBytes[4] = {51, 102, 204, 255};
		const crossplatform::vec4 kColour{kColourBytes[0] / 255.0f, kColourBytes[1] / 255.0f, kColourBytes[2] / 255.0f, 1.0f};

		void MakeTargets()
		{
			for (int i = 0; i < 2; ++i)
			{
				targets[i].reset(platform.CreateTexture(i == 0 ? "first" : "second"));
				targets[i]->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, crossplatform::PixelFormat::RGBA_8_UNORM, true, false);
			}
		}

		// Clears the target to the colour of the constant block bound, then
		// unapplies the pass and unbinds its textures.
		void ComputeClear(crossplatform::Texture *target)
		{
			debug->SetUnorderedAccessView(context, "FastClearTarget", target);
			debug->Apply(context, "compute_clear", 0);
			platform.DispatchCompute(context, 1, 1, 1);
			debug->SetUnorderedAccessView(context, "FastClearTarget", nullptr);
			debug->Unapply(context);
			debug->UnbindTextures(context);
		}

		// Every texel of the target is the colour, to a step.
		void ExpectTexels(crossplatform::Texture *target, const unsigned char *colour)
		{
			const std::vector<unsigned char> texels = device.ReadTexture(target);
			ASSERT_EQ(texels.size(), size_t(kSize * kSize * 4));
			for (size_t k = 0; k < texels.size(); ++k)
				ASSERT_NEAR(texels[k], colour[k % 4], 1) << "texel " << k / 4;
		}

		void TearDown() override
		{
			for (auto &t : targets)
				t.reset();
			debug.reset();
			DeviceTest::TearDown();
		}

		std::unique_ptr<crossplatform::Effect> debug;
		std::unique_ptr<crossplatform::Texture> targets[2];
	};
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
// pass before was unapplied and its textures unbound: two compute clears, the
// block set before the first only.
TEST_P(BackEndEffects, AConstantBlockStaysBoundAfterThePassBeforeIsUnbound)
{
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	MakeTargets();
	constants.debugColour = kColour;
	device.Begin();
	debug->SetConstantBuffer(context, &constants);
	for (auto &t : targets)
		ComputeClear(t.get());
	ASSERT_TRUE(device.SubmitAndWait());
	for (auto &t : targets)
		ASSERT_NO_FATAL_FAILURE(ExpectTexels(t.get(), kColourBytes)) << t->GetName();
	constants.InvalidateDeviceObjects();
}

// A constant block destroyed while its context still records it is not read
// by the next pass that uses its slot without setting a block: that pass reads
// zeros, as an unset block does. The block serves a clear in one frame and is
// destroyed after it; the next frame clears the second target with no block.
TEST_P(BackEndEffects, APassAfterItsConstantBlockIsDestroyedReadsZeros)
{
	auto constants = std::make_unique<crossplatform::ConstantBuffer<crossplatform::DebugConstants>>();
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, *constants));
	MakeTargets();
	constants->debugColour = kColour;
	for (auto &t : targets)
	{
		context.frameNumber++;
		device.Begin();
		if (constants)
			debug->SetConstantBuffer(context, constants.get());
		ComputeClear(t.get());
		ASSERT_TRUE(device.SubmitAndWait());
		constants.reset();
	}
	const unsigned char zeros[4] = {0, 0, 0, 0};
	ASSERT_NO_FATAL_FAILURE(ExpectTexels(targets[0].get(), kColourBytes));
	ASSERT_NO_FATAL_FAILURE(ExpectTexels(targets[1].get(), zeros));
}

// Waiting, the profiler's timestamps lie between full barriers: a scope
// around a clear and a second scope with its own clear, nested in it, are
// both measured, the inner within the outer, and the barriers change nothing
// the clears write.
TEST_P(BackEndEffects, WaitingProfilerScopesNestAroundTheirWork)
{
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	MakeTargets();
	constants.debugColour = kColour;
	crossplatform::GpuProfiler profiler;
	profiler.RestoreDeviceObjects(&platform);
	profiler.SetTimestampsWait(true);
	static const char outer[] = "outer", inner[] = "inner";
	constexpr int kFrames = 10;
	for (int frame = 1; frame <= kFrames; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		// As a host's frame boundary does: the last frame's answers read, the next frame begun.
		if (frame > 1)
			profiler.EndFrame(context);
		profiler.StartFrame(context);
		profiler.SetMaxLevel(3);
		debug->SetConstantBuffer(context, &constants);
		profiler.Begin(context, outer);
		ComputeClear(targets[0].get());
		profiler.Begin(context, inner);
		ComputeClear(targets[1].get());
		profiler.End(context);
		profiler.End(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	base::ProfileData *root = profiler.GetRoot();
	ASSERT_NE(root, nullptr);
	const auto o = root->children.find(outer);
	ASSERT_NE(o, root->children.end());
	const auto i = o->second->children.find(inner);
	ASSERT_NE(i, o->second->children.end());
	EXPECT_GT(i->second->time, 0.0f);
	EXPECT_LE(i->second->time, o->second->time);
	for (auto &t : targets)
		ASSERT_NO_FATAL_FAILURE(ExpectTexels(t.get(), kColourBytes)) << t->GetName();
	profiler.InvalidateDeviceObjects();
	constants.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(BackEndDevice, test::Needs::Nothing);
VANTO_DEVICE_SUITE(BackEndTargets, test::Needs::Textures | test::Needs::Targets);
VANTO_DEVICE_SUITE(BackEndEffects, test::Needs::Textures | test::Needs::Effects);
