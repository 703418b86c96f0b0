// The weather renderer's sub-renderers on the recording platform: what its
// factories make and how their life cycle follows it, what the frame update
// hands the precipitation, the clock precipitation is drawn with, the
// lightning-bolt query, and what lightning and the 2D layer are given.
#include "Weather/BaseWeatherRenderer.h"
#include "WeatherRecordingFixture.h"

#include "Clouds/Base2DCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Clouds/Lightning.h"
#include "Weather/LightningFractal.h"
#include "Weather/LightningRenderer.h"
#include "Clouds/Storm.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "support/AnsweringCloudRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace vanto;
using clouds::BaseWeatherRenderer;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	// Records the clock and the view each draw is given.
	class RecordingPrecipitation : public clouds::BasePrecipitationRenderer
	{
	public:
		// Only the time is kept and nothing is drawn, so the length of the list tells how many
		// draws reached the precipitation. A change to the base signature must be matched here;
		// override turns a mismatch into a compile error instead of a silent call to the real
		// Render.
		void Render(crossplatform::DeviceContext &, crossplatform::Texture *, crossplatform::Texture *, float, const vec4 &, const vec3 &,
					const vec3 &, int, double time, bool) override
		{
			times.push_back(time);
		}
		// One entry per draw, in draw order and in double precision, so a test can tell which
		// clock fed which draw.
		std::vector<double> times;
	};

	// Replaces the real 2D layer where a test only needs to see what the weather renderer passes
	// to it. The inherited constructor takes the same keyframer and memory as the real one.
	class RecordingLayer2D : public clouds::Base2DCloudRenderer
	{
	public:
		using Base2DCloudRenderer::Base2DCloudRenderer;
		bool Render(crossplatform::DeviceContext &, float, int, int, crossplatform::Texture *, sky::ScatteringVolume *volume, bool, const vec4 *,
					clouds::AmortizationStruct *, clouds::TwoResFramebuffer *, sky::LocalFadeTextures *) override
		{
			// The pointer is borrowed from the caller, so tests compare it while the weather
			// renderer is still alive and don't follow it.
			volumes.push_back(volume);
			return true;
		}
		std::vector<sky::ScatteringVolume *> volumes;
	};

	// Swaps sub-renderers through the virtual factories. The flags and overrides count only if
	// they are in place when the factories run, so tests construct the object, set the flags and
	// then call RestoreDeviceObjects. A factory call from the base constructor could not reach
	// these overrides.
	class TestWeatherRenderer : public BaseWeatherRenderer
	{
	public:
		using BaseWeatherRenderer::BaseWeatherRenderer;
		clouds::BaseCloudRenderer *CreateCloudRenderer(clouds::CloudKeyframer *k, base::MemoryInterface *m) override
		{
			// The memory interface goes in twice: NewThrough makes the object through it, and the
			// constructor is handed it as well. This factory has no switch, which is what lets
			// Clouds() cast without a check.
			return base::NewThrough<test::AnsweringCloudRenderer>(m, k, m);
		}
		clouds::BasePrecipitationRenderer *CreatePrecipitationRenderer(base::MemoryInterface *m) override
		{
			// With the flag off, the base factory makes the real renderer, so tests that don't ask
			// for a recording keep the normal path.
			return recordPrecipitation ? base::NewThrough<RecordingPrecipitation>(m) : BaseWeatherRenderer::CreatePrecipitationRenderer(m);
		}
		clouds::Base2DCloudRenderer *Create2DCloudRenderer(clouds::CloudKeyframer *k, base::MemoryInterface *m) override
		{
			return recordLayer2D ? base::NewThrough<RecordingLayer2D>(m, k, m) : BaseWeatherRenderer::Create2DCloudRenderer(k, m);
		}
		// Valid only after RestoreDeviceObjects has made the cloud renderer; before that there is
		// nothing to dereference.
		test::AnsweringCloudRenderer &Clouds() { return *static_cast<test::AnsweringCloudRenderer *>(GetCloudRenderer()); }
		// Set these before RestoreDeviceObjects. The tests' casts to the recording types depend on
		// them, and static_cast would not notice a real renderer in their place.
		bool recordPrecipitation = false, recordLayer2D = false;
	};

	struct WeatherSubRenderersTest : test::WeatherRecordingTest
	{
		// The view id of 2 is the key the tests use later in GetTwoResFramebuffer(2) and
		// FindScatteringVolume(2), so it has to change together with them.
		void SetUp() override { UseView(test::WeatherView(2, 0.3f, 200.0f, true)); }

		// The renderer was given a pointer to the environment, so it goes first, and both go
		// before the base class tidies up. For tests that never call StormRenderer both pointers
		// are empty and the resets do nothing.
		void TearDown() override
		{
			stormRenderer.reset();
			stormEnvironment.reset();
			WeatherRecordingTest::TearDown();
		}

		// A solid cloud deck from 1 km and a storm over the whole day with one
		// strike from 2 km down to the ground, lasting from 0.5 to 0.5 + 1e-4
		// days; and a weather renderer over it, restored, its first frame updated.
		TestWeatherRenderer &StormRenderer()
		{
			stormEnvironment = std::make_unique<clouds::Environment>();
			clouds::Environment &e = *stormEnvironment;
			clouds::CloudKeyframer &layer = *e.cloudKeyframer;
			// From here to Update the order matters: the keyframe and storm are put in and the
			// time is set first, so that Update works from the finished scene at the moment of the
			// strike.
			layer.SetInt("GridWidth", 32);
			clouds::CloudKeyframe *k = layer.CreateKeyframe(0.0f);
			k->cloudiness = 100.0f;
			k->cloudBase = 1.0f;
			layer.SortKeyframes();
			clouds::Storm *storm = layer.AddStorm(0.0f, 1.0f, crossplatform::vec2(0.0f, 0.0f), 20.0f);
			storm->realTime = false;
			// The bolt stands 3 km north of the viewer and inside the view. From 200 m up its
			// start is about 31 degrees above the horizon and its foot about 4 degrees below,
			// while the view, tilted up by 17 degrees and 60 high, spans roughly -13 to 47
			// degrees.
			storm->AddStrike(kStrikeDay, vec3(0.0f, 3000.0f, 2000.0f), vec3(0.0f, 3000.0f, 0.0f), false, 1e-4f, 0.3e-4f);
			// The middle of the strike: it runs from day 0.5 to 0.5001, and this is 0.50005. In
			// seconds the strike lasts 8.64 and the time is 4.32 into it.
			e.skyKeyframer->SetTime(kStrikeDay + 0.5e-4f);
			e.Update();
			stormRenderer = std::make_unique<TestWeatherRenderer>(&e, nullptr);
			stormRenderer->RestoreDeviceObjects(&platform);
			stormRenderer->PreRenderUpdate(context, 1.0f);
			return *stormRenderer;
		}

		// In days, so noon, and within the storm's range of 0 to 1. The times in the tests are
		// offsets from it.
		static constexpr float kStrikeDay = 0.5f;
		// Declared before the renderer that points to it, so that it is also destroyed after the
		// renderer.
		std::unique_ptr<clouds::Environment> stormEnvironment;
		std::unique_ptr<TestWeatherRenderer> stormRenderer;
	};
}

TEST_F(WeatherSubRenderersTest, FactoriesMakeEveryRendererThroughTheMemoryInterfaceAndTheirLifeCycleFollows)
{
	{
		// The inner scope destroys the weather renderer before memory.live is read below; without
		// it the count would still include the living sub-renderers.
		clouds::Environment environment;
		BaseWeatherRenderer w(&environment, &memory);
		w.RestoreDeviceObjects(&platform);
		ASSERT_NE(w.Get2DCloudRenderer(), nullptr);
		ASSERT_NE(w.GetLightningRenderer(), nullptr);
		ASSERT_NE(w.GetPrecipitationRenderer(), nullptr);
		ASSERT_NE(w.GetAtmosphericsRenderer(), nullptr);
		EXPECT_EQ(w.Get2DCloudRenderer()->GetCloudKeyframer(), environment.cloud2DKeyframer);
		// At least one allocation for each of the six sub-renderers that ExpectNoSubRenderers
		// lists. It is a lower bound because other objects may come from the same memory.
		EXPECT_GE(memory.allocations["operator new"], 6);
		// Restored and loaded with the weather renderer.
		EXPECT_NE(w.Get2DCloudRenderer()->GetEffect2D(), nullptr);
		EXPECT_NE(w.GetPrecipitationRenderer()->GetEffect(), nullptr);
		EXPECT_NE(w.GetAtmosphericsRenderer()->GetEffect(), nullptr);
		EXPECT_NE(w.GetLightningRenderer()->GetRandomTexture(), nullptr);
		// Invalidation must drop the device resources but keep the objects, so the getters still
		// give renderers whose effects and textures are null. The second restore then has to load
		// them again into the existing renderers.
		w.InvalidateDeviceObjects();
		EXPECT_EQ(w.Get2DCloudRenderer()->GetEffect2D(), nullptr);
		EXPECT_EQ(w.GetPrecipitationRenderer()->GetEffect(), nullptr);
		EXPECT_EQ(w.GetAtmosphericsRenderer()->GetEffect(), nullptr);
		EXPECT_EQ(w.GetLightningRenderer()->GetRandomTexture(), nullptr);
		ASSERT_NE(w.GetPrecipitationRenderer(), nullptr) << "invalidation keeps the renderers";
		w.RestoreDeviceObjects(&platform);
		EXPECT_NE(w.GetPrecipitationRenderer()->GetEffect(), nullptr);
	}
	EXPECT_EQ(memory.live, 0) << "every renderer goes back through the memory interface";

	// Refused memory leaves each member null and every step skips it.
	memory.refuse = true;
	// Refusal is switched on before construction, so neither the constructor nor the restore can
	// get memory. The final RenderView has no expectation of its own: it passes by returning with
	// every sub-renderer null and the lightning and precipitation flags set.
	clouds::Environment environment;
	BaseWeatherRenderer refused(&environment, &memory);
	refused.RestoreDeviceObjects(&platform);
	test::ExpectNoSubRenderers(refused);
	EXPECT_EQ(refused.PreRenderUpdate(context, 1.0f), 2);
	RenderView(refused, clouds::kStandardRenderFlags | clouds::Lightning | clouds::Precipitation);
}

TEST_F(WeatherSubRenderersTest, TheTwoDimensionalLayerIsMadeOnlyOnceItsKeyframerExists)
{
	clouds::Environment environment;
	clouds::CloudKeyframer *layer = environment.cloud2DKeyframer;
	// The pointer is kept in layer so that the same keyframer can be put back further down.
	environment.cloud2DKeyframer = nullptr;
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	EXPECT_EQ(w.Get2DCloudRenderer(), nullptr);
	// A frame update and a draw must both get by without the layer; reaching the next line is the
	// check.
	w.PreRenderUpdate(context, 1.0f);
	RenderView(w, clouds::kStandardRenderFlags);
	environment.cloud2DKeyframer = layer;
	// A second restore, with no invalidation in between, makes the renderer that was missing.
	w.RestoreDeviceObjects(&platform);
	EXPECT_NE(w.Get2DCloudRenderer(), nullptr);
}

TEST_F(WeatherSubRenderersTest, TheFrameUpdateHandsTheLayersPrecipitationSettingsOn)
{
	clouds::Environment environment;
	clouds::CloudKeyframer &layer = *environment.cloudKeyframer;
	layer.SetMaxPrecipitationParticles(5000);
	layer.SetRainFallSpeedMS(9.0f);
	layer.SetSnowFallSpeedMS(2.0f);
	layer.SetRainDropSizeMm(3.0f);
	// Both ends of the day get the same values, so the time of day between the two keyframes has
	// no influence on the result.
	for (float t : {0.0f, 1.0f})
	{
		clouds::CloudKeyframe *k = layer.CreateKeyframe(t);
		k->precipitation = 0.6f;
		k->rainToSnow = 0.25f;
		k->precipitationWindEffect = 0.5f;
		k->precipitationWaver = 3.0f;
		k->windSpeed = 10.0f;
		k->windDirection = std::numbers::pi_v<float> / 2.0f;
	}
	layer.SortKeyframes();
	environment.Update();
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	w.PreRenderUpdate(context, 1.0f);
	const clouds::BasePrecipitationRenderer &p = *w.GetPrecipitationRenderer();
	EXPECT_EQ(p.GetMaxParticles(), 5000);
	EXPECT_EQ(p.GetRainFallSpeedMS(), 9.0f);
	EXPECT_EQ(p.GetSnowFallSpeedMS(), 2.0f);
	// The interpolated keyframe's values, on their way to the keyframes'.
	const clouds::CloudKeyframe &now = layer.GetInterpolatedCloudKeyframe();
	// Guards the comparisons below: if nothing had been interpolated yet, they could pass by
	// comparing zero with zero.
	ASSERT_GT(now.precipitation, 0.0f);
	EXPECT_FLOAT_EQ(p.GetIntensity(), now.precipitation);
	EXPECT_FLOAT_EQ(p.GetRainToSnow(), now.rainToSnow);
	EXPECT_FLOAT_EQ(p.GetWindEffect(), now.precipitationWindEffect);
	EXPECT_FLOAT_EQ(p.GetWaver(), now.precipitationWaver);
	EXPECT_FLOAT_EQ(p.GetWindSpeed(), now.windSpeed);
	EXPECT_NEAR(p.GetWindDirection(), now.windDirection, 1e-5f);

	// The smoothed step follows the real clock, or the sky's game clock (in
	// seconds of its 86400 s day, at most 0.1 s) when the options ask for it.
	w.PreRenderUpdate(context, 1.5f);
	// The first update left the smoothed step at 0, so the step from 1.0 to 1.5 s gives 0 * 0.92 +
	// 0.08 * 0.5 = 0.04. The 0.5 s goes in whole: the limit of 0.1 s applies to the game clock
	// only.
	EXPECT_FLOAT_EQ(w.GetSmoothedTimeStep(), 0.08f * 0.5f);
	w.GetPrecipitationRenderer()->SetOptions(2);
	environment.skyKeyframer->SetTime(environment.skyKeyframer->GetTime() + 0.5f / 86400.0f);
	const float before = w.GetSmoothedTimeStep();
	// The real clock jumps by 98.5 s, which would add 7.88 to the smoothed step if it were still
	// followed. With a game step cut to 0.1 s the result is 0.04 * 0.92 + 0.08 * 0.1 = 0.0448.
	w.PreRenderUpdate(context, 100.0f);
	const float gameStep = std::min(environment.skyKeyframer->GetTimeStep() * 86400.0f, 0.1f);
	EXPECT_FLOAT_EQ(w.GetSmoothedTimeStep(), before * 0.92f + 0.08f * gameStep);
	// After three weeks, where a float of seconds steps by 1/8 s, a
	// millisecond of the real clock is a millisecond's step.
	const double weeks = 3.0 * 7.0 * 86400.0;
	// This update only moves the clock to the three-week mark; the next one measures the
	// millisecond. GetTimeStepSeconds is the unsmoothed real step, even though the game clock
	// option is still on.
	w.PreRenderUpdate(context, weeks);
	w.PreRenderUpdate(context, weeks + 0.001);
	EXPECT_NEAR(w.GetTimeStepSeconds(), 0.001f, 1e-6f);
}

TEST_F(WeatherSubRenderersTest, PrecipitationGameTimeIsTheSkyTimeInSecondsOfAnEightySixThousandFourHundredSecondDay)
{
	clouds::Environment environment;
	// A quarter of a day, which is 21600 s on the game clock and so can't be confused with the
	// real time of 7 s.
	environment.skyKeyframer->SetTime(0.25f);
	environment.Update();
	TestWeatherRenderer w(&environment, nullptr);
	w.recordPrecipitation = true;
	w.RestoreDeviceObjects(&platform);
	auto &precipitation = static_cast<RecordingPrecipitation &>(*w.GetPrecipitationRenderer());
	const clouds::RenderFlags flags = clouds::Precipitation;
	w.PreRenderUpdate(context, 7.0f);
	RenderView(w, flags);
	// Adds the game clock bit and leaves the other options as they were. No frame update is needed
	// between the draws: the option is looked at when drawing.
	precipitation.SetOptions(precipitation.GetOptions() | 2);
	RenderView(w, flags);
	// Never for a cubemap face.
	RenderView(w, flags | clouds::Cubemap);
	// Three renders but two draws, as the cubemap one is left out. It is an assertion because the
	// next lines index the list.
	ASSERT_EQ(precipitation.times.size(), 2u);
	EXPECT_EQ(precipitation.times[0], 7.0f) << "real time";
	EXPECT_FLOAT_EQ(precipitation.times[1], environment.skyKeyframer->GetTime() * 86400.0f);
}

TEST_F(WeatherSubRenderersTest, GetLightningBoltReportsTheStrikeOnceTheCloudAtItsStartIsMeasured)
{
	TestWeatherRenderer &w = StormRenderer();
	const float during = kStrikeDay + 0.5e-4f;
	clouds::LightningStrikeRecord records[3];
	// A marker that must survive, to show that room for three records doesn't lead to more than
	// one being written.
	records[1].seed = 77;
	EXPECT_EQ(w.GetLightningBolt(nullptr, 3, during, 0.0f), 0);
	// The first call asks for the cloud density at the start of the bolt and reports no bolt, yet
	// it already writes the seed of the first record. Callers must go by the return value and not
	// by the contents of the record.
	EXPECT_EQ(w.GetLightningBolt(records, 3, during, 0.0f), 0) << "the query of the bolt's start has no answer yet";
	EXPECT_NE(records[0].seed, 0);
	EXPECT_EQ(records[1].seed, 77) << "only the first record is ever filled";
	struct Case
	{
		const char *name;
		float time, density;
		int expected;
		float brightnessScale;
	};
	// The measured density scales the brightness, so 0.5 halves it and 0 means no bolt at all. The
	// last two rows have dense cloud but fall outside the strike, at 86.4 s before its start and
	// 8.64 s after its end, so time alone rules them out.
	const Case cases[] = {
		{"in cloud", during, 0.5f, 1, 0.5f},
		{"dense cloud", during, 1.0f, 1, 1.0f},
		{"clear air at the start", during, 0.0f, 0, 0.0f},
		{"before the strike", kStrikeDay - 1e-3f, 1.0f, 0, 0.0f},
		{"after the strike", kStrikeDay + 2e-4f, 1.0f, 0, 0.0f},
	};
	// The unscaled strike from the keyframer is the reference for brightness and position. With no
	// levels there would be no strike at that time and the cases would prove nothing.
	const clouds::LightningProperties strike = stormEnvironment->cloudKeyframer->GetLightningProperties(during, 0.0f);
	ASSERT_GT(strike.numLevels, 0);
	for (const Case &c : cases)
	{
		// Answered anew for each case, so that no density is left over from the one before.
		w.Clouds().AnswerEveryQuery(c.density, 0.0f);
		EXPECT_EQ(w.GetLightningBolt(records, 3, c.time, 0.0f), c.expected) << c.name;
		if (c.expected)
		{
			EXPECT_FLOAT_EQ(records[0].brightness, strike.brightness * c.brightnessScale) << c.name;
			EXPECT_EQ(records[0].startPos, strike.startPos) << c.name;
		}
	}
}

TEST_F(WeatherSubRenderersTest, LightningIsDrawnOnlyOverMeasuredCloudWithTheViewsCloudDistances)
{
	TestWeatherRenderer &w = StormRenderer();
	test::RecordingTexture depth;
	depth.ensureTexture2DSizeAndFormat(&platform, 64, 32, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 1, 0, false, vec4(), 0.0f, 0);
	// The platform's call list keeps growing, so only calls added by this render are counted. The
	// view is drawn here with a depth texture, which RenderView doesn't pass.
	auto thickDraws = [&](clouds::RenderFlags flags) {
		const size_t before = platform.calls.size();
		w.Render(context, &context.viewStruct, flags, 1.0f, 1.0f, &depth, nullptr, nullptr, nullptr, nullptr, 0);
		int n = 0;
		for (size_t i = before; i < platform.calls.size(); i++)
			n += test::TechniqueName(platform.calls[i]) == "lightning_thick";
		return n;
	};
	const clouds::RenderFlags flags = clouds::kStandardRenderFlags | clouds::Lightning;
	EXPECT_EQ(thickDraws(flags), 0) << "not measured yet";
	w.Clouds().AnswerEveryQuery(0.0f, 0.0f);
	EXPECT_EQ(thickDraws(flags), 0) << "clear air";
	w.Clouds().AnswerEveryQuery(0.8f, 0.0f);
	EXPECT_EQ(thickDraws(flags), 1);
	// The bolt is hidden by the clouds the raytrace measured along the view (km).
	const clouds::CompositingTextures t = w.GetCompositingTextures(context.viewStruct);
	EXPECT_EQ(t.nearFarTexture, w.GetTwoResFramebuffer(2)->GetFramebuffer(2));
	EXPECT_EQ(t.cloudViewParams.x, 1000.0f);
	// The density is still the 0.8 that gave a draw above, so the cubemap flag alone is what stops
	// the bolt.
	EXPECT_EQ(thickDraws(flags | clouds::Cubemap), 0);
}

TEST_F(WeatherSubRenderersTest, TheTwoDimensionalLayerReadsTheViewsScatteringVolume)
{
	clouds::Environment environment;
	environment.cloud2DKeyframer->CreateKeyframe(0.0f);
	environment.cloud2DKeyframer->SetVisible(true);
	TestWeatherRenderer w(&environment, nullptr);
	w.recordLayer2D = true;
	w.RestoreDeviceObjects(&platform);
	w.PreRenderUpdate(context, 1.0f);
	RenderView(w, clouds::kStandardRenderFlags);
	const auto &layer = static_cast<RecordingLayer2D &>(*w.Get2DCloudRenderer());
	ASSERT_EQ(layer.volumes.size(), 1u);
	// Checked before the comparison, since two null pointers would also be equal.
	EXPECT_NE(layer.volumes[0], nullptr);
	EXPECT_EQ(layer.volumes[0], w.GetAtmosphericsRenderer()->FindScatteringVolume(2));
}

// The share of a bolt's light that passes the clouds in front of it.
TEST(LightningCloudTransmittance, DimsOnlyThePartOfTheCloudInFront)
{
	struct Case
	{
		float distance, nearDistance, meanDistance, opacity, expected;
	};
	// Each expected value is (1 - opacity) raised to the share of the cloud in front of the bolt.
	// With opacity 0.75 that is 0.25 to the power 0, 0.5 or 1, giving 1, 0.5 or 0.25. In the sheet
	// row near and mean distance are equal, so the cloud has no depth to divide by.
	const Case cases[] = {
		{1.0f, 2.0f, 3.0f, 0.75f, 1.0f},	 // in front of the clouds
		{10.0f, 2.0f, 3.0f, 0.75f, 0.25f},	 // behind all of them
		{3.0f, 2.0f, 3.0f, 0.75f, 0.5f},	 // half way through: the square root of 0.25
		{5.0f, 2.0f, 2.0f, 0.75f, 0.25f},	 // a sheet at 2
		{5.0f, 2.0f, 3.0f, 1.0f, 0.0f},		 // opaque
		{1.0f, 2.0f, 3.0f, 1.0f, 1.0f},		 // opaque but behind the bolt
		{5.0f, 2.0f, 3.0f, 0.0f, 1.0f},		 // no cloud
	};
	for (const Case &c : cases)
		EXPECT_NEAR(clouds::LightningCloudTransmittance(c.distance, c.nearDistance, c.meanDistance, c.opacity), c.expected, 1e-6f)
			<< c.distance << " " << c.nearDistance << " " << c.meanDistance << " " << c.opacity;
}
