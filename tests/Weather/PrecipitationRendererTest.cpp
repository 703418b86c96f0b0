// The precipitation renderer on the recording platform, and the per-view
// arithmetic it rests on: setter ranges, the view stores' smoothing and
// sweep, the particle box offsets, the technique each mode draws with, the
// constants of a frame and the guards on missing input.
#include "Weather/BasePrecipitationRenderer.h"
#include "Sky/CloudShadowStruct.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "support/FixedSkyInterface.h"
#include "support/RecordingRendererFixture.h"
#include "support/ReversedView.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

using namespace vanto;
using clouds::BasePrecipitationRenderer;
using clouds::PrecipitationViewStore;
using clouds::RainConstants;
using clouds::RainPerViewConstants;
using crossplatform::vec3;
using crossplatform::vec4;
using test::RecordedCall;
using test::RecordingRenderPlatform;
using test::RecordingTexture;

namespace
{
	// Half the side of the particle box in metres: offsets wrap into [-30, 30), so one whole box
	// is 60 m. The renderer's own default radius is checked against the same value in the
	// PreRenderUpdate test.
	constexpr float kRadius = 30.0f;

	// Through the base, whose defaults the recording texture's override hides.
	void Make2D(crossplatform::Texture &t, RecordingRenderPlatform &p, crossplatform::PixelFormat f, int samples = 1)
	{
		t.ensureTexture2DSizeAndFormat(&p, 64, 64, f, false, false, false, samples);
	}

	// Builds the text the recording platform loads as the "rain" effect. Both alpha groups receive
	// the same four techniques, and each technique has one pass per depth direction and sample
	// kind, so a test can tell from the pass name which depth variant was chosen.
	std::string RainEffectText()
	{
		// Slots 8 and 10 are where the tests read back RainPerViewConstants and RainConstants, and
		// t 0 to 5 match the slot numbers of the texture declarations below. Changing one side
		// alone would break that correspondence.
		const std::string stages = "vertex: rain_vs.spv(main),(c:(8,10))\n\t\t\tpixel: rain_ps.spv(main),(c:(8,10),t:(0,1,2,3,4,5))";
		std::string group;
		for (const char *t : {"rain_particles_nomask", "rain_particles_no_cubemap_nomask", "rain_particles_normal_nomask", "snow_particles_nomask"})
			group += test::EffectTechniqueText(t, {"reverse_depth", "forward_depth", "reverse_depth_msaa", "forward_depth_msaa"}, stages);
		return "texture depthTexture 2d read_only 0\n"
			   "texture depthTextureMS 2dms read_only 1\n"
			   "texture cubeTexture cubemap read_only 2\n"
			   "texture rainDepthTexture 2d read_only 3\n"
			   "texture rainMapTexture 2d read_only 4\n"
			   "texture cloudShadowTexture 2d read_only 5\n"
			   "group write_alpha\n{\n" +
			   group + "}\ngroup dont_write_alpha\n{\n" + group + "}\n";
	}

	// Sets up one renderer with full intensity, 1000 particles, a single-sampled depth texture and
	// a cubemap. Tests change what they need and then call Frame, which runs the update and the
	// render and hands back the recorded calls for inspection.
	struct PrecipitationRendererTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			// The effect text is registered before RestoreDeviceObjects below, so that it is there
			// when the renderer sets up its device objects.
			UseEffect("rain", RainEffectText(), 64, 64);
			SetView(vec3(100.0f, 200.0f, 10.0f));
			Make2D(depth, platform, crossplatform::PixelFormat::D_32_FLOAT);
			cubemap.ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 1, crossplatform::PixelFormat::RGBA_16_FLOAT, false, true, true);
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
			renderer.SetMaxParticles(1000);
			renderer.SetIntensity(1.0f);
		}
		void TearDown() override
		{
			// Device objects are released while the fixture's platform is still up, hence before
			// the base class tears down.
			renderer.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		// The view id selects the renderer's view store, so a new id starts with no history while
		// a repeated id continues from its last frame. The projection is a reversed one, which is
		// why the draws are expected in the reverse_depth passes.
		void SetView(const vec3 &eye, int viewId = 0)
		{
			const float forward[3] = {0.0f, 1.0f, 0.0f};
			context.viewStruct.view_id = viewId;
			test::SetReversedView(context.viewStruct, eye, forward, 1.2f, 0.9f, 0.1f, 10000.0f);
		}

		// One frame of one view; returns the draws it made.
		std::vector<RecordedCall> Frame(double time, int mode = BasePrecipitationRenderer::kCubemap, bool withCubemap = true,
										crossplatform::Texture *depthTexture = nullptr)
		{
			// The call count is taken before the update, so the returned slice covers
			// PreRenderUpdate and Render together.
			const size_t before = platform.calls.size();
			renderer.PreRenderUpdate(context, 1.0f / 60.0f);
			renderer.Render(context, depthTexture ? depthTexture : &depth, withCubemap ? &cubemap : nullptr, 300000.0f,
							vec4(0.0f, 0.0f, 1.0f, 1.0f), vec3(1.0f, 2.0f, 3.0f), vec3(0.5f, 0.5f, 0.5f), mode, time, false);
			// Advanced after both calls, so that the update and the render of one frame see the
			// same number, and the next Frame counts as a later one when stores are aged.
			context.frameNumber++;
			return std::vector<RecordedCall>(platform.calls.begin() + long(before), platform.calls.end());
		}

		std::string TechniqueOf(const RecordedCall &call) const
		{
			return renderer.GetEffect()->GetTechniqueName(call.state.currentTechnique);
		}

		test::FixedSkyInterface sky;
		RecordingTexture depth{"depth"}, cubemap{"cubemap"};
		BasePrecipitationRenderer renderer;
	};
}

TEST(PrecipitationMaths, FallSpeedVelocityStepAndCount)
{
	// A linear mix by the snow share: 6 + (1 - 6) * 0.25 = 4.75 m/s.
	EXPECT_FLOAT_EQ(clouds::FallSpeed(6.0f, 1.0f, 0.25f), 4.75f);
	// The wind part is effect times speed, 0.5 * 10 = 5 m/s, turned by the angle: a quarter turn
	// puts it all on x and leaves y at about zero. Falling is negative z.
	const vec4 v = clouds::FallVelocity(0.5f, 10.0f, 1.5707964f, 6.0f);
	EXPECT_NEAR(v.x, 5.0f, 1e-5f);
	EXPECT_NEAR(v.y, 0.0f, 1e-5f);
	EXPECT_EQ(v.z, -6.0f);
	// A negative step counts by its magnitude, and the result is capped at one second.
	EXPECT_EQ(clouds::ClampPrecipitationTimeStep(-0.25f), 0.25f);
	EXPECT_EQ(clouds::ClampPrecipitationTimeStep(3.0f), 1.0f);
	// The count is truncated, not rounded: 456.7 gives 456. A negative intensity or a negative
	// maximum gives zero rather than a negative draw size.
	EXPECT_EQ(clouds::PrecipitationParticleCount(1000, 0.4567f), 456);
	EXPECT_EQ(clouds::PrecipitationParticleCount(1000, 1.0f), 1000);
	EXPECT_EQ(clouds::PrecipitationParticleCount(1000, -0.1f), 0);
	EXPECT_EQ(clouds::PrecipitationParticleCount(-5, 1.0f), 0);
}

TEST(PrecipitationMaths, SmoothingKeepsTwoThirdsAndStartsWithAZeroStep)
{
	PrecipitationViewStore store;
	// The return value is the raw time since the last frame. A fresh store has no last time, so
	// the step is 0 and not the 10 s on the clock, while the intensity already takes its third:
	// 0.9 / 3 = 0.3.
	EXPECT_EQ(clouds::SmoothPrecipitationView(store, 10.0f, 0.9f), 0.0f);
	EXPECT_EQ(store.timeStep, 0.0f);
	EXPECT_NEAR(store.intensity, 0.3f, 1e-6f);
	// Smoothing leaves lastTime alone, so the test records it by hand before asking for the next
	// step.
	store.lastTime = 10.0f;
	// A gap enters the smoothed step with weight 1/3.
	EXPECT_NEAR(clouds::SmoothPrecipitationView(store, 13.0f, 0.9f), 3.0f, 1e-6f);
	// 0 * 2/3 + 3 * 1/3 = 1 for the step, and 0.3 * 2/3 + 0.9 * 1/3 = 0.5 for the intensity.
	EXPECT_NEAR(store.timeStep, 1.0f, 1e-6f);
	EXPECT_NEAR(store.intensity, 0.5f, 1e-6f);
}

TEST(PrecipitationMaths, OffsetsWrapIntoTheBoxAndMoveTogether)
{
	struct Case
	{
		const char *what;
		double previous[3], camera[3];
		int options;
		float timeStep;
		vec3 expectedDiff;
	};
	const Case cases[] = {
		// Option 1: the previous offset is the previous camera lowered by 0.006 m.
		{"still camera, bit 1", {1000.3, -20.0, 5.0}, {1000.3, -20.0, 5.0}, 1, 0.0f, vec3(0.0f, 0.0f, 0.006f)},
		// Without it the fall offset is added to both; it moved by 0.06 m.
		{"falling, no bits", {-12.5, 47.0, 91.0}, {-12.5, 47.0, 91.0}, 0, 0.01f, vec3(0.0f, 0.0f, 0.06f)},
		{"small step", {59.95, 0.0, 0.0}, {60.01, 0.0, 0.0}, 0, 0.0f, vec3(0.06f, 0.0f, 0.0f)},
		// A cut is cut down to 0.1 m along the same direction.
		{"camera cut", {0.0, 0.0, 0.0}, {3.0, 4.0, 0.0}, 0, 0.0f, vec3(0.06f, 0.08f, 0.0f)},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		PrecipitationViewStore store;
		std::memcpy(store.previousCameraPosition, c.previous, sizeof(c.previous));
		store.timeStep = c.timeStep;
		// Two different steps are in play: the fall offset moves by the store's smoothed timeStep
		// times the fall speed, while the phase moves by the raw 0.02 s passed here.
		const clouds::ParticleOffsets o = clouds::AdvanceParticleOffsets(store, c.camera, 6.0f, kRadius, 0.02f, 1.0f, c.options);
		for (int i = 0; i < 3; i++)
		{
			// The range is half open and is checked for offset1 alone. offset0 is placed relative
			// to it, so it may lie just outside the box when the pair straddles an edge; wrapping
			// each separately would make them differ by a whole 60 m there.
			EXPECT_GE(o.offset1[i], -kRadius);
			EXPECT_LT(o.offset1[i], kRadius);
			// In the camera cut the 5 m move (3, 4, 0) shrinks to (0.06, 0.08, 0). It is offset0
			// that is pulled closer, since offset1 still has to match the new camera in the
			// whole-box check below.
			EXPECT_NEAR(o.offset1[i] - o.offset0[i], c.expectedDiff[i], 2e-5f) << "axis " << i;
			// offset1 is the camera plus the fall offset, less whole boxes.
			const double boxes = (c.camera[i] + (i == 2 ? 0.06 * (c.timeStep > 0.0f) : 0.0) - double(o.offset1[i])) / (2.0 * kRadius);
			// A y of 47 wraps to -13, exactly one box away, and an x of 1000.3 wraps to -19.7,
			// seventeen boxes away. A fraction here would mean that particles jump against the
			// world.
			EXPECT_NEAR(boxes, std::round(boxes), 1e-5) << "axis " << i;
		}
		// The phase grows by fall speed / 6 times the raw step, so 6 m/s is one turn a second and
		// this step adds 0.02.
		EXPECT_NEAR(store.phase, 6.0f / 6.0f * 0.02f, 1e-7f);
		EXPECT_GE(store.fallOffset.z, 0.0f);
		EXPECT_LT(store.fallOffset.z, kRadius);
		// One fifth of the difference, then the sideways parts damped by 0.75.
		EXPECT_NEAR(store.smoothedDisplacement.x, 0.2f * c.expectedDiff.x * 0.75f, 1e-6f);
		EXPECT_NEAR(store.smoothedDisplacement.z, 0.2f * c.expectedDiff.z, 1e-6f);
	}
}

TEST(PrecipitationMaths, FreezeStopsFallPhaseAndSmoothingButNotTheDamping)
{
	PrecipitationViewStore store;
	store.timeStep = 0.5f;
	store.fallOffset = vec3(0.0f, 0.0f, 29.0f);
	store.phase = 2.0f;
	store.smoothedDisplacement = vec3(0.4f, 0.4f, 0.4f);
	const double camera[3] = {0.0, 0.0, 0.0};
	// With the freeze bit the stored fall, the phase and the vertical displacement stay as they
	// were, but the sideways displacement is still multiplied by 0.75: 0.4 becomes 0.3.
	clouds::AdvanceParticleOffsets(store, camera, 6.0f, kRadius, 0.5f, 1.0f, clouds::kPrecipitationFreeze);
	EXPECT_EQ(store.fallOffset.z, 29.0f);
	EXPECT_EQ(store.phase, 2.0f);
	EXPECT_EQ(store.smoothedDisplacement, vec3(0.3f, 0.3f, 0.4f));
	// Unfrozen, the fall offset passes the radius and wraps.
	clouds::AdvanceParticleOffsets(store, camera, 6.0f, kRadius, 0.5f, 1.0f, 0);
	// 29 + 6 * 0.5 = 32, less the radius of 30, leaves 2. The fall offset wraps by the radius, not
	// by the 60 m box.
	EXPECT_NEAR(store.fallOffset.z, 2.0f, 1e-5f);
}

TEST(PrecipitationMaths, ThePhaseAdvancesSmoothlyAfterWeeksOfSnow)
{
	PrecipitationViewStore store;
	store.phase = 100000.5f; // a week of snow at 1 m/s: from here a float steps 1/128
	const double camera[3] = {0.0, 0.0, 0.0};
	// About 0.0033, less than half of the 1/128 spacing of floats near 100000. Added straight to
	// the large phase, it would round away and the snow's phase would stand still.
	const float step = 1.0f / 6.0f * 0.02f;
	for (int frame = 0; frame < 4; ++frame)
	{
		clouds::AdvanceParticleOffsets(store, camera, 1.0f, kRadius, 0.02f, 1.0f, 0);
		// The first frame steps from the large phase itself.
		if (frame > 0)
		{
			// The motion between two frames is the difference of the two phases, so both have to
			// be small enough to resolve it to within one percent.
			EXPECT_NEAR(store.phase - store.phasePrevious, step, 0.01f * step) << "frame " << frame;
		}
		// An advancing phase is brought back into [0, 1), whatever it was before; that is what
		// keeps the float fine enough for the next step.
		EXPECT_GE(store.phase, 0.0f);
		EXPECT_LT(store.phase, 1.0f);
	}
}

TEST_F(PrecipitationRendererTest, SettersClampToTheirRanges)
{
	struct Case
	{
		// Pointers to the setter and getter let one table cover all the properties. Rain speed is
		// held to 6 to 100 m/s and snow speed to 0 to 6, so 3 becomes 6 for rain and 7 becomes 6
		// for snow.
		void (BasePrecipitationRenderer::*set)(float);
		float (BasePrecipitationRenderer::*get)() const;
		float value, stored;
	};
	const Case cases[] = {
		{&BasePrecipitationRenderer::SetRainFallSpeedMS, &BasePrecipitationRenderer::GetRainFallSpeedMS, 3.0f, 6.0f},
		{&BasePrecipitationRenderer::SetRainFallSpeedMS, &BasePrecipitationRenderer::GetRainFallSpeedMS, 200.0f, 100.0f},
		{&BasePrecipitationRenderer::SetRainFallSpeedMS, &BasePrecipitationRenderer::GetRainFallSpeedMS, 9.0f, 9.0f},
		{&BasePrecipitationRenderer::SetSnowFallSpeedMS, &BasePrecipitationRenderer::GetSnowFallSpeedMS, -1.0f, 0.0f},
		{&BasePrecipitationRenderer::SetSnowFallSpeedMS, &BasePrecipitationRenderer::GetSnowFallSpeedMS, 7.0f, 6.0f},
		{&BasePrecipitationRenderer::SetWaver, &BasePrecipitationRenderer::GetWaver, 12.0f, 10.0f},
		{&BasePrecipitationRenderer::SetIntensity, &BasePrecipitationRenderer::GetIntensity, 1.5f, 1.0f},
		{&BasePrecipitationRenderer::SetRainToSnow, &BasePrecipitationRenderer::GetRainToSnow, -0.5f, 0.0f},
		{&BasePrecipitationRenderer::SetWindEffect, &BasePrecipitationRenderer::GetWindEffect, 2.0f, 1.0f},
	};
	for (const Case &c : cases)
	{
		(renderer.*c.set)(c.value);
		EXPECT_EQ((renderer.*c.get)(), c.stored) << "set " << c.value;
	}
}

TEST_F(PrecipitationRendererTest, ANearestRainDistanceThatLeavesNoFadeIsRefused)
{
	// The particles fade in from the distance to twice it.
	renderer.SetNearestRainMetres(0.5f);
	// The last two are positive and finite themselves, but the reciprocal of 1e-40 and the double
	// of 3e38 both exceed the largest float, about 3.4e38, so no usable fade can be formed from
	// them. NAN fails every ordered comparison, so a plain test for "not above zero" has to be
	// written to catch it.
	for (float bad : {0.0f, -1.0f, NAN, INFINITY, 1e-40f, 3e38f})
	{
		// A fresh capture for each value, so that every refusal must produce its own message.
		test::StreamCapture err(std::cerr);
		renderer.SetNearestRainMetres(bad);
		EXPECT_EQ(renderer.GetNearestRainMetres(), 0.5f) << bad;
		EXPECT_NE(err.str().find("is refused, it must be greater than 0 and finite; 0.5 m is kept."), std::string::npos) << bad;
	}
	renderer.SetNearestRainMetres(2.0f);
	EXPECT_EQ(renderer.GetNearestRainMetres(), 2.0f);
}

TEST_F(PrecipitationRendererTest, WindDirectionRoundTripsThroughDegrees)
{
	// With the weather renderer's 3.1415927 both ways, 90 degrees is pi / 2 to the last bit.
	renderer.SetWind(10.0f, 90.0f);
	EXPECT_EQ(renderer.GetWindDirection(), 1.5707964f);
	EXPECT_EQ(renderer.GetWindSpeed(), 10.0f);
	// The weather renderer hands over radians as degrees with 3.1415927.
	for (float radians : {0.1f, 0.7853982f, 1.0f, 2.5f, 3.1415927f, 5.9f})
	{
		renderer.SetWind(1.0f, radians * 180.0f / 3.1415927f);
		// Compared exactly on purpose: another value of pi on either side of the conversion could
		// show up in the last bits.
		EXPECT_EQ(renderer.GetWindDirection(), radians);
	}
}

TEST_F(PrecipitationRendererTest, RainDrawsSixVerticesAParticleWithTheModesTechnique)
{
	struct Case
	{
		// Mode 2 needs a cubemap and falls back to the no_cubemap technique without one, while
		// mode 1 uses that technique even when a cubemap is given. Above a rainToSnow of 0.5 the
		// snow technique wins whatever the mode and cubemap; at exactly 0.5 it is still rain.
		int mode;
		bool cubemap;
		float rainToSnow;
		const char *technique; // null: nothing drawn
	};
	const Case cases[] = {
		{2, true, 0.0f, "rain_particles_nomask"},
		{2, false, 0.0f, "rain_particles_no_cubemap_nomask"},
		{1, true, 0.0f, "rain_particles_no_cubemap_nomask"},
		{3, true, 0.0f, "rain_particles_normal_nomask"},
		{0, true, 0.0f, nullptr},
		{2, true, 0.5f, "rain_particles_nomask"},
		{2, true, 0.51f, "snow_particles_nomask"},
		{0, false, 0.51f, "snow_particles_nomask"},
	};
	int viewId = 0;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rainToSnow " << c.rainToSnow);
		// Each case takes its own view id. With a shared one the smoothed intensity would carry
		// over, and the second case would already draw more than a third of the particles.
		SetView(vec3(0.0f, 0.0f, 2.0f), viewId++);
		renderer.SetRainToSnow(c.rainToSnow);
		test::StreamCapture errors(std::cerr);
		const std::vector<RecordedCall> draws = Frame(100.0f, c.mode, c.cubemap);
		if (!c.technique)
		{
			EXPECT_TRUE(draws.empty());
			continue;
		}
		ASSERT_EQ(draws.size(), 1u);
		EXPECT_EQ(TechniqueOf(draws[0]), c.technique);
		EXPECT_STREQ(draws[0].state.currentEffectPass->name.c_str(), "reverse_depth");
		// A new view's amount starts at a third of the target.
		EXPECT_EQ(draws[0].args[0], 6 * 333);
		const RainConstants rc = ConstantsOf<RainConstants>(draws[0], 10);
		EXPECT_NEAR(rc.particleSize, 0.010f, 1e-9f);
		EXPECT_NEAR(rc.intensity, 1.0f / 3.0f, 1e-6f);
	}
}

TEST_F(PrecipitationRendererTest, SnowWaversAndTakesTheFlakeSize)
{
	renderer.SetRainToSnow(0.51f);
	renderer.SetWaver(2.0f);
	renderer.SetSnowFlakeSizeMm(7.0f);
	renderer.SetRainDropSizeMm(2.5f);
	std::vector<RecordedCall> draws = Frame(5.0f);
	ASSERT_EQ(draws.size(), 1u);
	RainConstants rc = ConstantsOf<RainConstants>(draws[0], 10);
	// Snow scales the waver by one plus the snow share: 0.15 * 2 * 1.51 = 0.453.
	EXPECT_NEAR(rc.waver, 0.15f * 2.0f * 1.51f, 1e-6f);
	EXPECT_NEAR(rc.particleSize, 0.007f, 1e-9f);
	// At 0.5 the draw is rain again: the waver drops to zero and the size switches from the 7 mm
	// flake to the 2.5 mm drop, without a blend between them. Sizes are set in millimetres and
	// reach the shader in metres.
	renderer.SetRainToSnow(0.5f);
	draws = Frame(5.1f);
	ASSERT_EQ(draws.size(), 1u);
	rc = ConstantsOf<RainConstants>(draws[0], 10);
	EXPECT_EQ(rc.waver, 0.0f);
	EXPECT_NEAR(rc.particleSize, 0.0025f, 1e-9f);
}

TEST_F(PrecipitationRendererTest, FirstFrameOfAViewRepeatsItsCurrentMatricesAndLaterOnesTheLast)
{
	std::vector<RecordedCall> draws = Frame(7.0f);
	ASSERT_EQ(draws.size(), 1u);
	RainPerViewConstants pv = ConstantsOf<RainPerViewConstants>(draws[0], 8);
	// Index 0 holds the previous frame and index 1 the current one. Without history both must be
	// equal, or the first frame would show motion from a view that never existed.
	EXPECT_EQ(pv.worldViewProj[0], pv.worldViewProj[1]);
	EXPECT_EQ(pv.cameraPosition[0], vec4(100.0f, 200.0f, 10.0f, 1.0f));
	EXPECT_EQ(pv.cameraPosition[1], pv.cameraPosition[0]);
	EXPECT_EQ(pv.depthViewport, vec4(1.0f, 1.0f, 0.0f, 0.0f));
	EXPECT_NEAR(pv.maxFadeFactor, 250.0f / 300000.0f, 1e-12f);
	EXPECT_EQ(pv.boundTextures, clouds::kCubemapBound);
	EXPECT_EQ(renderer.GetViewStore(0)->lastTime, 7.0f);
	// Copied now because pv is overwritten by the second frame, whose previous matrix has to be
	// this one.
	const crossplatform::mat4 first = pv.worldViewProj[1];

	SetView(vec3(101.0f, 200.0f, 10.0f));
	draws = Frame(7.5f);
	ASSERT_EQ(draws.size(), 1u);
	pv = ConstantsOf<RainPerViewConstants>(draws[0], 8);
	EXPECT_EQ(pv.worldViewProj[0], first);
	EXPECT_EQ(pv.cameraPosition[0], vec4(100.0f, 200.0f, 10.0f, 1.0f));
	EXPECT_EQ(pv.cameraPosition[1], vec4(101.0f, 200.0f, 10.0f, 1.0f));
	// The metre the camera moved is cut to 0.1 m.
	const vec4 d = vec4(pv.particleOffset[1].x - pv.particleOffset[0].x, pv.particleOffset[1].y - pv.particleOffset[0].y,
						pv.particleOffset[1].z - pv.particleOffset[0].z, 0.0f);
	// Only the particle offsets are shortened: the camera positions checked above keep the full
	// metre. The limit applies to the length over all three axes.
	EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.1f, 1e-5f);
	const RainConstants rc = ConstantsOf<RainConstants>(draws[0], 10);
	// The sum of the two light colours that Frame passes: (1, 2, 3) + (0.5, 0.5, 0.5), with a zero
	// in w.
	EXPECT_EQ(rc.lightColour, vec4(1.5f, 2.5f, 3.5f, 0.0f));
	EXPECT_EQ(rc.lightDir, sky.sun);
	EXPECT_NEAR(rc.skyIrradiance, 3.14159265f * 0.2f, 1e-6f) << "an upward surface under the sky's radiance over the upper hemisphere";
	EXPECT_NEAR(rc.skyRadiance, 0.1f, 1e-7f) << "the sky's ambient radiance all round";
}

TEST_F(PrecipitationRendererTest, AMillisecondAfterThreeWeeksMovesTheFallByAMillisecond)
{
	// Three weeks of real time, where a float of seconds steps by 1/8 s.
	const double start = 3.0 * 7.0 * 86400.0;
	Frame(start);
	for (int frame = 1; frame <= 3; ++frame)
	{
		// The time must stay a double until the last frame's time has been subtracted. Rounded to
		// float first, 1814400.001 and 1814400 would be the same number and the phase would not
		// move.
		Frame(start + 0.001 * frame);
		const PrecipitationViewStore &store = *renderer.GetViewStore(0);
		// Rain falls at 6 m/s: a phase of a turn a second.
		EXPECT_NEAR(store.phase - store.phasePrevious, 0.001f, 1e-5f) << "frame " << frame;
	}
}

TEST_F(PrecipitationRendererTest, AQuietViewDrawsNothingAndKeepsItsLastTime)
{
	Frame(3.0f);
	renderer.SetIntensity(0.0f);
	// The smoothed amount decays by 2/3 a frame; it takes a while to go below 1e-5.
	int frames = 0;
	// From 1/3 the amount falls below the limit after 26 frames; the bound of 100 ends the loop if
	// it should ever stop decaying.
	while (renderer.GetViewStore(0)->intensity > 1e-5f && frames < 100)
		Frame(3.0f + float(++frames));
	const size_t before = platform.calls.size();
	Frame(200.0f);
	EXPECT_EQ(platform.calls.size(), before);
	// The frame that took the amount below the limit was already quiet and did not store its time,
	// so the last stored time belongs to the frame before it, hence frames - 1.
	EXPECT_EQ(renderer.GetViewStore(0)->lastTime, 3.0f + float(frames - 1));
	// When it returns, the first step spans the whole gap with weight 1/3.
	renderer.SetIntensity(1.0f);
	const float smoothedBefore = renderer.GetViewStore(0)->timeStep;
	Frame(300.0f);
	// With 26 decaying frames the last time is 28 s, so the gap of 272 s adds about 90.7 s to two
	// thirds of the old smoothed step.
	EXPECT_NEAR(renderer.GetViewStore(0)->timeStep, smoothedBefore * 2.0f / 3.0f + (300.0f - 3.0f - float(frames - 1)) / 3.0f, 1e-3f);
}

TEST_F(PrecipitationRendererTest, StoresOfViewsUnusedForSixtyOneFramesGoOneAFrame)
{
	// Render is called directly, without PreRenderUpdate, because the update is what removes stale
	// stores; the frame number also stays put.
	for (int id : {4, 5, 6})
	{
		SetView(vec3(0.0f, 0.0f, 0.0f), id);
		renderer.Render(context, &depth, nullptr, 1000.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f), vec3(), vec3(), 1, 1.0f, false);
	}
	ASSERT_EQ(renderer.GetViewStoreCount(), 3u);
	// View 6 goes on being rendered; 4 and 5 last drew at frame 1.
	context.frameNumber = 61;
	renderer.Render(context, &depth, nullptr, 1000.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f), vec3(), vec3(), 1, 2.0f, false);
	renderer.PreRenderUpdate(context, 0.01f);
	EXPECT_EQ(renderer.GetViewStoreCount(), 3u) << "60 frames is not stale";
	// 62 - 1 = 61 is past the limit of 60. Each update removes at most one store, so view 4 goes
	// first and view 5 needs the second call.
	context.frameNumber = 62;
	renderer.Render(context, &depth, nullptr, 1000.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f), vec3(), vec3(), 1, 3.0f, false);
	renderer.PreRenderUpdate(context, 0.01f);
	EXPECT_EQ(renderer.GetViewStore(4), nullptr);
	EXPECT_NE(renderer.GetViewStore(5), nullptr);
	renderer.PreRenderUpdate(context, 0.01f);
	EXPECT_EQ(renderer.GetViewStore(5), nullptr);
	EXPECT_NE(renderer.GetViewStore(6), nullptr);
}

TEST_F(PrecipitationRendererTest, PreRenderUpdateWritesTheFallAndAClampedStep)
{
	renderer.SetWind(10.0f, 90.0f);
	renderer.SetWindEffect(0.5f);
	renderer.SetRainToSnow(0.5f);
	renderer.PreRenderUpdate(context, -0.25f);
	EXPECT_EQ(renderer.GetTimeStep(), 0.25f);
	// Held by reference, so the second update is visible through rc without fetching it again.
	const RainConstants &rc = renderer.GetRainConstants();
	EXPECT_NEAR(rc.fallVelocity.x, 5.0f, 1e-5f);
	// Halfway between rain at 6 m/s and snow at 1 m/s is 3.5 m/s, downwards.
	EXPECT_NEAR(rc.fallVelocity.z, -3.5f, 1e-6f);
	EXPECT_EQ(rc.precipitationRadiusMetres, 30.0f);
	renderer.PreRenderUpdate(context, 4.0f);
	EXPECT_EQ(rc.timeStepSeconds, 1.0f);
	// Nothing to fall: the step is left alone.
	renderer.SetMaxParticles(0);
	renderer.PreRenderUpdate(context, 0.5f);
	// Still the 1.0 of the previous update: with no particles the new 0.5 is not taken.
	EXPECT_EQ(renderer.GetTimeStep(), 1.0f);
	EXPECT_TRUE(Frame(1.0f).empty());
}

TEST_F(PrecipitationRendererTest, ReloadingTheEffectKeepsTheAmountAndRainGoesOn)
{
	// Different from the 1.0 of SetUp, so a reload that reset the amount to full would be noticed.
	renderer.SetIntensity(0.8f);
	renderer.RecompileShaders();
	EXPECT_EQ(renderer.GetIntensity(), 0.8f);
	renderer.InvalidateDeviceObjects();
	renderer.RestoreDeviceObjects(&platform);
	EXPECT_EQ(renderer.GetIntensity(), 0.8f);
	EXPECT_EQ(renderer.GetParticleLayout()->GetStructSize(), 28);
	EXPECT_EQ(Frame(1.0f).size(), 1u);
}

TEST_F(PrecipitationRendererTest, MissingInputsDrawNothing)
{
	// No depth texture: a report instead of a draw.
	{
		test::StreamCapture errors(std::cerr);
		// Calls Render directly, since Frame would replace a null depth texture with the fixture's
		// own.
		renderer.Render(context, nullptr, nullptr, 1000.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f), vec3(), vec3(), 1, 1.0f, false);
		EXPECT_NE(errors.str().find("without a depth texture"), std::string::npos);
	}
	// The depth check comes before the view store is looked up, so a refused render leaves no
	// store behind.
	EXPECT_EQ(renderer.GetViewStoreCount(), 0u);
	// No sky interface: the view stores are not touched.
	renderer.SetSkyInterface(nullptr);
	EXPECT_TRUE(Frame(1.0f).empty());
	EXPECT_EQ(renderer.GetViewStoreCount(), 0u);
	// Mode 0 with rain warns once and draws nothing.
	renderer.SetSkyInterface(&sky);
	test::StreamCapture errors(std::cerr);
	EXPECT_TRUE(Frame(1.0f, 0).empty());
	EXPECT_TRUE(Frame(2.0f, 0).empty());
	// None is accepted as well as one; what matters is that the second frame does not repeat the
	// warning.
	EXPECT_LE(test::CountOf(errors.str(), "Rain technique not found"), 1);
}

TEST_F(PrecipitationRendererTest, MultisampledDepthTakesTheMsaaPassAndTheRainMapIsBound)
{
	RecordingTexture msaa("msaa depth"), rainMap("rain map"), shadow("shadow");
	Make2D(msaa, platform, crossplatform::PixelFormat::D_32_FLOAT, 4);
	Make2D(rainMap, platform, crossplatform::PixelFormat::RGBA_8_UNORM);
	Make2D(shadow, platform, crossplatform::PixelFormat::RGBA_8_UNORM);
	clouds::CloudShadowStruct s;
	s.rainMapTexture = &rainMap;
	s.cloudShadowTexture = &shadow;
	// A recognisable element, so that the matrix can be traced from the shadow struct into the
	// draw's constants.
	s.shadowMatrix.m[0] = 2.0f;
	renderer.SetRainMap(s);
	const std::vector<RecordedCall> draws = Frame(1.0f, 2, false, &msaa);
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].state.currentEffectPass->name, "reverse_depth_msaa");
	const RainPerViewConstants pv = ConstantsOf<RainPerViewConstants>(draws[0], 8);
	// No cubemap was passed, so its bit is absent although the mode is 2; the flags name just the
	// textures that are really there.
	EXPECT_EQ(pv.boundTextures, clouds::kRainMapBound | clouds::kCloudShadowBound);
	EXPECT_EQ(ConstantsOf<RainConstants>(draws[0], 10).rainMapMatrix.m[0], 2.0f);
}
