// The lightning renderer on the recording platform, and the level plan it
// follows: the dispatches and draws of a bolt, the constants of each level,
// the clamps on the storm's shape and the lazy effect.
#include "Clouds/CloudKeyframer.h"
#include "Weather/LightningRenderer.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "support/FixedSkyInterface.h"
#include "support/RecordingRendererFixture.h"
#include "support/ReversedView.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <limits>

using namespace vanto;
using clouds::LightningConstants;
using clouds::LightningRenderer;
using crossplatform::vec3;
using crossplatform::vec4;
using test::RecordedCall;
using test::RecordingRenderPlatform;

namespace
{
	// Builds the effect description that the fixture installs in place of a compiled one. The
	// technique and pass names must match those the renderer asks for, and constant slots 8 and 10
	// are the ones ConstantsOf and PerViewOf read back.
	std::string LightningEffectText()
	{
		const std::string draw = "vertex: l_vs.spv(main),(c:(8,10),t:(4))\n\t\t\tpixel: l_ps.spv(main),(c:(8,10),t:(1,2,3))";
		const std::string compute = "compute: l_cs.spv(main),(c:(8,10),t:(0,4),u:(0))";
		return "texture randomTexture 2d read_only 0\n"
			   "texture depthTexture 2d read_only 1\n"
			   "texture depthTextureMS 2dms read_only 2\n"
			   "texture cloudDepthTexture cubemap read_only 3 array\n"
			   "texture vertices structuredbuffer read_only 4\n"
			   "texture verticesRW structuredbuffer read_write 1000\n{\n" +
			   test::EffectTechniqueText("random", {"p0"}, "vertex: q.spv(main)\n\t\t\tpixel: r.spv(main)") +
			   test::EffectTechniqueText("initial_fractal", {"p0"}, compute) + test::EffectTechniqueText("branch_fractal", {"p0"}, compute) +
			   test::EffectTechniqueText("lightning_thick", {"reverse_depth", "forward_depth"}, draw) +
			   test::EffectTechniqueText("lightning_thin", {"reverse_depth", "forward_depth"}, draw) + "}\n";
	}

	// Sets up a bolt that falls 4000 m in front of the camera, in three levels of four branches.
	// Tests change single fields of strike before they draw it.
	struct LightningRendererTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			// The effect text has to be in place before the first render, which is when the
			// renderer loads it.
			UseEffect("lightning", LightningEffectText(), 160, 90);
			const float eye[3] = {0.0f, -5000.0f, 100.0f}, forward[3] = {0.0f, 1.0f, 0.2f};
			// The reversed depth of this view is what makes the draws choose the reverse_depth
			// pass.
			test::SetReversedView(context.viewStruct, eye, forward, 1.2f, 0.8f, 1.0f, 0.0f);
			renderer.RestoreDeviceObjects(&platform);
			strike.startPos = vec3(0.0f, 0.0f, 3000.0f);
			strike.endPos = vec3(300.0f, 0.0f, -1000.0f);
			strike.numLevels = 3;
			strike.numBranches = 4;
			strike.roughness = 0.2f;
			strike.fractalSeed = 17;
			strike.strikeThicknessMetres = 0.2f;
			strike.maxRadiance = 1000.0f;
			strike.minPixelWidth = 1.5f;
			// Lies between 0 and 1, so it reaches the shader unchanged; a value above 1 is sent as
			// 0.
			strike.progress = 0.4f;
			strike.duration = 0.5f;
		}
		void TearDown() override
		{
			// The platform belongs to the base fixture, so the renderer lets go of its device
			// objects before the base is torn down.
			renderer.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		std::vector<RecordedCall> Bolt()
		{
			// Remembering the position keeps the earlier calls in the recording and still returns
			// this render's alone.
			const size_t before = platform.calls.size();
			renderer.RenderBolt(context, strike, 300000.0f, nullptr, vec4(0.0f, 0.0f, 1.0f, 1.0f), clouds::LightningCloudView(), 1.0f);
			return BoltCalls(before);
		}

		// The calls from one on, without the random texture's, which the first render makes.
		std::vector<RecordedCall> BoltCalls(size_t from) const
		{
			std::vector<RecordedCall> out;
			for (size_t i = from; i < platform.calls.size(); i++)
				if (TechniqueOf(platform.calls[i]) != "random")
					out.push_back(platform.calls[i]);
			return out;
		}

		// This name hides the base's template of the same name, hence the qualified call. Slot 10
		// holds the constants that change with each level and branch.
		static LightningConstants ConstantsOf(const RecordedCall &call) { return RecordingRendererTest::ConstantsOf<LightningConstants>(call, 10); }
		static clouds::LightningPerViewConstants PerViewOf(const RecordedCall &call)
		{
			return RecordingRendererTest::ConstantsOf<clouds::LightningPerViewConstants>(call, 8);
		}

		std::string TechniqueOf(const RecordedCall &call) const
		{
			// The effect is null until a render with a platform has made it, so ask only about
			// calls recorded after that. A render that records nothing never gets here.
			return renderer.GetEffect()->GetTechniqueName(call.state.currentTechnique);
		}

		test::FixedSkyInterface sky;
		// Keeps the address of the sky, which is therefore declared before it and destroyed after
		// it.
		LightningRenderer renderer{&sky};
		clouds::LightningProperties strike;
	};
}

TEST(LightningFractal, LevelsSplitEveryChannelAndHalveLengthAndRoughness)
{
	const std::vector<clouds::LightningLevel> plan = clouds::PlanLightningLevels(3, 4, 4000.0f, 0.2f, 17);
	ASSERT_EQ(plan.size(), 3u);
	// Groups multiply by the four branches. The main channel has 2^7 = 128 segments and a branch
	// 2^5 = 32, so branches sit 128 / 4 = 32 segments apart on the main channel and 32 / 4 = 8
	// apart on a branch. The parents of a level are the groups of the one before.
	const int groups[] = {1, 4, 16}, spacing[] = {0, 32, 8}, parents[] = {0, 1, 4}, segmentsLog2[] = {7, 5, 5};
	for (int i = 0; i < 3; i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(plan[size_t(i)].level, i);
		EXPECT_EQ(plan[size_t(i)].groups, groups[i]);
		EXPECT_EQ(plan[size_t(i)].branchSpacing, spacing[i]);
		EXPECT_EQ(plan[size_t(i)].parentCount, parents[i]);
		EXPECT_EQ(plan[size_t(i)].segmentsLog2, segmentsLog2[i]);
		// Dividing by a power of two is exact for these values, so plain equality holds.
		EXPECT_EQ(plan[size_t(i)].length, 4000.0f / float(1 << i));
		EXPECT_EQ(plan[size_t(i)].roughness, 0.2f / float(1 << i));
		EXPECT_EQ(plan[size_t(i)].seed, 17 + i);
	}
	// More branches than a branch has segments: one segment between them.
	EXPECT_EQ(clouds::PlanLightningLevels(3, 40, 1.0f, 1.0f, 0)[2].branchSpacing, 1);
	EXPECT_EQ(clouds::PlanLightningLevels(1, 4, 1.0f, 1.0f, 0).size(), 1u);
	EXPECT_TRUE(clouds::PlanLightningLevels(0, 4, 1.0f, 1.0f, 0).empty());
	EXPECT_EQ(clouds::LightningVertexCount(0), 130);
	// Room for the largest shape, whatever the strike asks for: 33 vertices a branch times 12^4
	// branches.
	EXPECT_EQ(clouds::LightningVertexCount(4), 684288);
}

TEST(LightningFractal, ShapesBeyondTheBuffersAreClampedWithAReport)
{
	test::StreamCapture errors(std::cerr);
	int levels = 9, branches = 20;
	// Both arguments are changed in place, to at most 5 levels and 12 branches.
	clouds::ClampLightningShape(levels, branches);
	EXPECT_EQ(levels, 5);
	EXPECT_EQ(branches, 12);
	EXPECT_NE(errors.str().find("drawn with 5 and 12"), std::string::npos);
	// A negative level count becomes 0, which plans no levels at all; a branch count within the
	// limit stays as it is.
	levels = -1;
	branches = 3;
	clouds::ClampLightningShape(levels, branches);
	EXPECT_EQ(levels, 0);
	EXPECT_EQ(branches, 3);
}

TEST_F(LightningRendererTest, ThreeLevelsOfFourBranchesDispatchOneFourSixteenAndDrawEachBranch)
{
	const std::vector<RecordedCall> calls = Bolt();
	// The pointers refer into calls, which is neither changed nor destroyed while they are in use.
	std::vector<const RecordedCall *> dispatches, thick, thin;
	for (const RecordedCall &c : calls)
		if (c.kind == "DispatchCompute")
			dispatches.push_back(&c);
		else if (TechniqueOf(c) == "lightning_thick")
			thick.push_back(&c);
		else if (TechniqueOf(c) == "lightning_thin")
			thin.push_back(&c);
	ASSERT_EQ(dispatches.size(), 3u);
	const int groups[] = {1, 4, 16}, spacing[] = {0, 32, 8};
	for (size_t i = 0; i < 3; i++)
	{
		EXPECT_EQ(dispatches[i]->args[0], groups[i]);
		// Level 0 has no parent channel to grow from, so it has a technique of its own; later
		// levels branch off the level before.
		EXPECT_EQ(TechniqueOf(*dispatches[i]), i == 0 ? "initial_fractal" : "branch_fractal");
		const LightningConstants c = ConstantsOf(*dispatches[i]);
		EXPECT_EQ(c.branchSpacing, spacing[i]);
		EXPECT_EQ(c.level, int(i));
		EXPECT_EQ(c.seed, 17 + int(i));
		EXPECT_NEAR(c.progress, 0.4f, 1e-7f);
	}
	ASSERT_EQ(thick.size(), 1u);
	// Twice the 128 segments of the main channel.
	EXPECT_EQ(thick[0]->args[0], 256);
	EXPECT_STREQ(thick[0]->state.currentEffectPass->name.c_str(), "reverse_depth");
	// One draw for each branch: 4 at level 1, then 16 at level 2.
	ASSERT_EQ(thin.size(), 4u + 16u);
	for (size_t k = 0; k < thin.size(); k++)
	{
		const LightningConstants c = ConstantsOf(*thin[k]);
		EXPECT_EQ(thin[k]->args[0], 33);
		// Numbering starts again at 0 for each level, as each has its own vertex buffer. Draw k =
		// 5 is the second branch of level 2 and starts at 33 * 1.
		EXPECT_EQ(c.firstVertex, 33 * int(k < 4 ? k : k - 4));
		EXPECT_EQ(c.level, k < 4 ? 1 : 2);
		// Halved before each thin level.
		EXPECT_EQ(c.strikeThicknessMetres, k < 4 ? 0.1f : 0.05f);
	}
}

TEST_F(LightningRendererTest, ProgressBeyondOneIsSentAsZeroAndOneLevelDrawsOnlyTheMainChannel)
{
	strike.progress = 1.5f;
	strike.numLevels = 1;
	const std::vector<RecordedCall> calls = Bolt();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].kind, "DispatchCompute");
	// A progress of 1.5 is not held at 1 but goes back to 0.
	EXPECT_EQ(ConstantsOf(calls[0]).progress, 0.0f);
	EXPECT_EQ(TechniqueOf(calls[1]), "lightning_thick");
}

TEST_F(LightningRendererTest, AShapeBeyondTheBuffersIsDrawnClamped)
{
	strike.numLevels = 9;
	strike.numBranches = 20;
	int dispatches = 0, lastGroups = 0;
	for (const RecordedCall &c : Bolt())
		if (c.kind == "DispatchCompute")
		{
			dispatches++;
			// Levels are dispatched in rising order, so the value left after the loop is that of
			// the deepest one.
			lastGroups = c.args[0];
		}
	EXPECT_EQ(dispatches, 5);
	EXPECT_EQ(lastGroups, 12 * 12 * 12 * 12);
}

TEST_F(LightningRendererTest, NoStrikeFillsTheViewButDrawsNothingAndIlluminationFollowsTheLastStrike)
{
	clouds::CloudKeyframer keyframer{nullptr, false};
	const size_t before = platform.calls.size();
	renderer.Render(context, &keyframer, nullptr, vec4(0.0f, 0.0f, 1.0f, 1.0f), clouds::LightningCloudView(), 2.0f);
	EXPECT_TRUE(BoltCalls(before).empty());
	// The random texture is made by the first render even without a strike. BoltCalls leaves it
	// out, which is why the whole recording is compared here.
	EXPECT_EQ(platform.calls.size(), before + 1) << "only the random texture";
	EXPECT_EQ(renderer.GetProperties().numLevels, 0);
	EXPECT_GE(platform.Find("RestoreRenderState"), 0);

	strike.brightness = 0.7f;
	strike.colour = vec3(0.9f, 0.9f, 1.0f);
	Bolt();
	const clouds::LightningIllumination l = renderer.GetLightningIllumination();
	// The light sits at the start of the strike, converted from metres to kilometres: 3000 m
	// becomes 3.
	EXPECT_NEAR(l.positionKm.z, 3.0f, 1e-6f);
	EXPECT_EQ(l.brightness, 0.7f);
	EXPECT_EQ(l.colour, strike.colour);
}

// The sky draws its light times its brightness factor (thousands by night):
// the bolt and the light it throws on the ground take the factor at the
// sky's time, on top of the caller's scale, and a bolt drawn into a half-float
// target is held to a quarter of what it keeps, so that channels crossing
// over the sky add up to a finite value.
TEST_F(LightningRendererTest, TheBoltAndItsLightTakeTheSkysBrightnessFactorAtItsTime)
{
	sky.time = 0.3f;
	sky.brightnessFactor = 5000.0f;
	strike.brightness = 0.7f;
	// A reference to targets shared beyond this test, so the format it had is kept and put back at
	// the end. The checks in between do not leave the test early.
	crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetDefaultRenderTargets();
	const crossplatform::PixelFormat kept = targets.rtFormats[0];
	const struct
	{
		crossplatform::PixelFormat format;
		// The largest half float is 65504, and a quarter of it is 16376. The 8-bit format gets the
		// float maximum, which amounts to no limit.
		float largest;
	} rows[] = {{crossplatform::PixelFormat::RGBA_16_FLOAT, 16376.0f},
				{crossplatform::PixelFormat::RGBA_32_FLOAT, 0.25f * std::numeric_limits<float>::max()},
				{crossplatform::PixelFormat::RGBA_8_UNORM, std::numeric_limits<float>::max()}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(int(row.format));
		targets.rtFormats[0] = row.format;
		const size_t before = platform.calls.size();
		renderer.RenderBolt(context, strike, 300000.0f, nullptr, vec4(0.0f, 0.0f, 1.0f, 1.0f), clouds::LightningCloudView(), 2.0f);
		int draws = 0;
		for (const RecordedCall &c : BoltCalls(before))
			if (c.kind == "Draw")
			{
				draws++;
				// The sky's factor 5000 times the caller's scale 2.
				EXPECT_EQ(PerViewOf(c).brightnessScale, 10000.0f);
				EXPECT_EQ(PerViewOf(c).largestRadiance, row.largest);
			}
		// Also shows that the checks inside the loop ran, for the main channel and all 20
		// branches.
		EXPECT_EQ(draws, 1 + 4 + 16);
		// 0.3f widened to double is not equal to 0.3, so the expected value goes through float as
		// well.
		EXPECT_EQ(sky.brightnessTime, double(0.3f));
		EXPECT_FLOAT_EQ(renderer.GetLightningIllumination().brightness, 0.7f * 10000.0f);
	}
	targets.rtFormats[0] = kept;
}

TEST_F(LightningRendererTest, RecompilingWithoutAPlatformWaitsForTheNextRenderWithOne)
{
	renderer.InvalidateDeviceObjects();
	renderer.RecompileShaders();
	// With no platform nothing is recorded, so the missing effect is never asked for a technique
	// name.
	EXPECT_TRUE(Bolt().empty());
	EXPECT_EQ(renderer.GetEffect(), nullptr);
	renderer.RestoreDeviceObjects(&platform);
	EXPECT_EQ(renderer.GetEffect(), nullptr) << "made lazily";
	EXPECT_FALSE(Bolt().empty());
	ASSERT_NE(renderer.GetEffect(), nullptr);
	// Level 3 lies beyond this three-level strike, yet its buffer exists at full size, 33 * 12^3 =
	// 57024 vertices. A later strike with more levels or branches needs no larger one.
	EXPECT_EQ(renderer.GetVertexBuffer(3).GetCount(), 33 * 12 * 12 * 12);
}
