// A whole weather frame on lavapipe with every sub-renderer the weather
// renderer's factories make: the 2D cloud layer over the air, then a storm's
// lightning strike and rain under a volumetric deck, drawn with the
// validation layer on. The cloud queries that decide where a bolt shows and
// how hard it rains are answered by the test, as a read-back would answer
// them; everything else is the renderers' own. 128 x 64 pixels, a few
// frames each; PNGs beside the test program.
#include "WeatherDeviceFixture.h"

#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Clouds/Storm.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/AnsweringCloudRenderer.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using namespace vanto;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kWeatherFrameWidth = 128, kWeatherFrameHeight = 64;
	using vanto::test::kDegrees;
	constexpr float kCameraAltitudeMetres = 100.0f;
	// Looking north, 10 degrees up, 60 degrees high.
	constexpr float kPitch = 10.0f * kDegrees, kWeatherFrameVerticalFov = 60.0f * kDegrees;
	// The strike: from 2 km inside the deck down to the ground, 3 km north of the camera.
	const vec3 kStrikeStart(0.0f, 3000.0f, 2000.0f), kStrikeEnd(0.0f, 3000.0f, 0.0f);
	constexpr float kStrikeDay = 0.5f, kStrikeDays = 2e-4f;

	class AnsweringWeatherRenderer : public clouds::BaseWeatherRenderer
	{
	public:
		using BaseWeatherRenderer::BaseWeatherRenderer;
		clouds::BaseCloudRenderer *CreateCloudRenderer(clouds::CloudKeyframer *k, base::MemoryInterface *m) override
		{
			return base::NewThrough<test::AnsweringCloudRenderer>(m, k, m);
		}
		test::AnsweringCloudRenderer &Clouds() { return *static_cast<test::AnsweringCloudRenderer *>(GetCloudRenderer()); }
	};

	using Picture = test::WeatherPicture;
	using test::Luminance;

	struct Weather
	{
		const char *name;
		bool layer2D, deck, strike, rain;
	};

	class WeatherFrameDevice : public test::WeatherDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(WeatherDeviceTest::SetUp());
			sky->OverrideSunDirection(120.0f * kDegrees, 25.0f * kDegrees);
			sky->OverrideMoonDirection(200.0f * kDegrees, -30.0f * kDegrees);

			// The volumetric deck over the storm, its rain and the strike.
			clouds::CloudKeyframer &deck = *environment.cloudKeyframer;
			deck.SetInt("GridWidth", 32);
			for (float t : {0.0f, 1.0f})
			{
				clouds::CloudKeyframe *k = deck.CreateKeyframe(t);
				k->cloudiness = 100.0f;
				k->cloudBase = 1.0f;
				k->precipitation = 1.0f;
			}
			deck.SortKeyframes();
			clouds::Storm *storm = deck.AddStorm(0.0f, 1.0f, crossplatform::vec2(0.0f, 3.0f), 20.0f);
			storm->realTime = false;
			storm->AddStrike(kStrikeDay, kStrikeStart, kStrikeEnd, false, kStrikeDays, 0.3f * kStrikeDays);

			// The high 2D layer.
			clouds::CloudKeyframer &layer = *environment.cloud2DKeyframer;
			for (float t : {0.0f, 1.0f})
			{
				clouds::CloudKeyframe *k = layer.CreateKeyframe(t);
				k->cloudiness = 0.7f;
			}
			layer.SortKeyframes();

			weather = std::make_unique<AnsweringWeatherRenderer>(&environment, nullptr);
			weather->SetMaxCubemapResolution(64);
			weather->RestoreDeviceObjects(&platform);
			UseSmallWorleyVolume();
			answering = static_cast<AnsweringWeatherRenderer *>(weather.get());
			MakeTargets(kWeatherFrameWidth, kWeatherFrameHeight);
		}

		Picture Draw(const Weather &w, int frames = 3)
		{
			environment.cloud2DKeyframer->SetVisible(w.layer2D);
			environment.cloudKeyframer->SetVisible(w.deck);
			// During the strike, drawn or not. The sky's tables are made again
			// where the deck comes or goes (its overcast darkens them), not for
			// each picture of the same sky: they would be the same.
			sky->SetTime(kStrikeDay + 0.5f * kStrikeDays);
			if (tablesDeck != int(w.deck))
				sky->Reset();
			tablesDeck = int(w.deck);
			environment.Update();
			sky->FinishTables();
			environment.Update();

			const float look[3] = {0.0f, std::cos(kPitch), std::sin(kPitch)};
			LookAlong(look, kCameraAltitudeMetres, kWeatherFrameVerticalFov);

			const clouds::RenderFlags flags = clouds::kStandardRenderFlags | (w.strike ? clouds::Lightning : clouds::NoRenderFlags) |
											  (w.rain ? clouds::Precipitation : clouds::NoRenderFlags);
			for (int frame = 0; frame < frames; frame++)
			{
				realTime += 1.0f / 30.0f;
				DrawFrame(realTime, flags, 1.0f, [&] { answering->Clouds().AnswerEveryQuery(1.0f, w.rain ? 1.0f : 0.0f); });
			}
			return ReadPicture(std::string("weather-frame-") + w.name + ".png");
		}

		AnsweringWeatherRenderer *answering = nullptr;
		float realTime = 1.0f;
		int tablesDeck = -1; // whether the sky's tables were made under the deck; -1 before the first
	};
}

TEST_P(WeatherFrameDevice, TheLayerLightningAndRainAreDrawnWhereTheyBelong)
{
	ASSERT_NE(weather->Get2DCloudRenderer(), nullptr);
	ASSERT_NE(weather->GetLightningRenderer(), nullptr);
	ASSERT_NE(weather->GetPrecipitationRenderer(), nullptr);
	ASSERT_NE(weather->GetAtmosphericsRenderer(), nullptr);

	// The 2D layer over clear air: its thin, sunlit ice, seen well away from
	// the sun, whitens the sky above the horizon and brightens it a little;
	// below it, looking down from the ground, nothing changes.
	const Picture clear = Draw({"clear", false, false, false, false});
	const Picture layer = Draw({"layer2d", true, false, false, false});
	const int horizon = kWeatherFrameHeight / 2 + 8;
	const vec3 clearSky = clear.Mean(0, kWeatherFrameWidth, 0, kWeatherFrameHeight / 3),
			   layerSky = layer.Mean(0, kWeatherFrameWidth, 0, kWeatherFrameHeight / 3);
	auto saturation = [](const vec3 &c) { return 1.0f - std::min({c.x, c.y, c.z}) / std::max({c.x, c.y, c.z}); };
	std::cout << "upper sky: luminance " << Luminance(layerSky) << " under the layer, " << Luminance(clearSky) << " clear; saturation "
			  << saturation(layerSky) << " against " << saturation(clearSky) << std::endl;
	EXPECT_GT(Luminance(layerSky), Luminance(clearSky));
	EXPECT_LT(saturation(layerSky), saturation(clearSky));
	const float clearGround = Luminance(clear.Mean(0, kWeatherFrameWidth, horizon + 4, kWeatherFrameHeight));
	EXPECT_NEAR(Luminance(layer.Mean(0, kWeatherFrameWidth, horizon + 4, kWeatherFrameHeight)), clearGround, 0.05f * clearGround);
	// Switched off again, the layer leaves nothing of its own behind: the
	// picture is the one that never had it.
	const Picture after = Draw({"layer2d-off", false, false, false, false});
	const float brightest = *std::max_element(clear.rgba.begin(), clear.rgba.end());
	float left = 0.0f;
	for (size_t i = 0; i < clear.rgba.size(); i++)
		left = std::max(left, std::fabs(after.rgba[i] - clear.rgba[i]));
	EXPECT_LE(left, 0.001f * brightest) << "the largest difference from the sky that never had the layer";

	// Under the deck: the strike's column brightens, the rest of the picture does not change much.
	const Picture calm = Draw({"deck", false, true, false, false});
	const Picture flash = Draw({"strike", false, true, true, false});
	ASSERT_GT(environment.cloudKeyframer->GetLightningProperties(sky->GetTime(), 0.0f).numLevels, 0) << "the strike must start in the deck";
	// The bolt runs from the ground up into the deck 3 km away, in the middle
	// columns: pixels there shine out, and nowhere else.
	auto brightened = [&](const Picture &p, int x0, int x1) {
		int n = 0;
		for (int y = 0; y < kWeatherFrameHeight; y++)
			for (int x = x0; x < x1; x++)
				n += Luminance(p.At(x, y)) > 1.1f * Luminance(calm.At(x, y));
		return n;
	};
	const int mid = kWeatherFrameWidth / 2;
	EXPECT_GE(brightened(flash, mid - 6, mid + 6), 8);
	EXPECT_EQ(brightened(flash, 0, kWeatherFrameWidth / 4) + brightened(flash, 3 * kWeatherFrameWidth / 4, kWeatherFrameWidth), 0);

	// Rain: drops lit by the day's light, over the whole view.
	const Picture rain = Draw({"rain", false, true, false, true});
	int changed = 0;
	for (int y = 0; y < kWeatherFrameHeight; y++)
		for (int x = 0; x < kWeatherFrameWidth; x++)
			changed += std::fabs(Luminance(rain.At(x, y)) - Luminance(calm.At(x, y))) > 0.01f * Luminance(calm.At(x, y));
	EXPECT_GT(changed, kWeatherFrameWidth * kWeatherFrameHeight / 20) << Luminance(rain.Mean(0, kWeatherFrameWidth, 0, kWeatherFrameHeight)) << " "
																	  << Luminance(calm.Mean(0, kWeatherFrameWidth, 0, kWeatherFrameHeight));
}

// The sky is drawn times its brightness factor, about 1 by day and
// thousands by night, which keeps the night sky in view: the strike's bolt
// takes the same factor, so that it stands to the sky as it does unscaled.
// By day and by night the light the
// strike adds to the picture over the picture's mean radiance without it
// equals the strike's unscaled light (drawn with brightness power 1, where
// the factor is 1) over the sky's unscaled radiance (as drawn, over the CPU's
// factor: drawn with power 1 the night sky is too faint for the half-float
// tables, and loses a part of its light; by day the two agree).
TEST_P(WeatherFrameDevice, TheStrikeStandsToTheSkyAsItDoesUnscaledByDayAndByNight)
{
	const struct
	{
		const char *name;
		float sunElevationDegrees;
	} times[] = {{"day", 60.0f}, {"night", -30.0f}};
	for (const auto &time : times)
	{
		SCOPED_TRACE(time.name);
		sky->OverrideSunDirection(120.0f * kDegrees, time.sunElevationDegrees * kDegrees);
		float added[2] = {}, skyMean[2] = {}, factor = 0.0f;
		for (int normalised = 0; normalised < 2; normalised++)
		{
			sky->SetBrightnessPower(normalised ? 0.25f : 1.0f);
			tablesDeck = -1; // the tables made again for the sky's new light
			const std::string name = std::string(time.name) + (normalised ? "-normalised" : "-unscaled");
			const Picture calm = Draw({(name + "-deck").c_str(), false, true, false, false});
			const Picture flash = Draw({(name + "-strike").c_str(), false, true, true, false});
			factor = sky->GetBrightnessFactorAt(sky->GetTime());
			double sum = 0.0;
			for (int y = 0; y < kWeatherFrameHeight; y++)
				for (int x = 0; x < kWeatherFrameWidth; x++)
					sum += double(Luminance(flash.At(x, y)) - Luminance(calm.At(x, y)));
			added[normalised] = float(sum / double(kWeatherFrameWidth * kWeatherFrameHeight));
			skyMean[normalised] = Luminance(calm.Mean(0, kWeatherFrameWidth, 0, kWeatherFrameHeight));
		}
		const float drawn = added[1] / skyMean[1], physical = added[0] / (skyMean[1] / factor);
		std::cout << time.name << ": brightness factor " << factor << "; the strike's light over the sky's " << drawn << ", unscaled " << physical
				  << "; the sky drawn " << skyMean[1] / skyMean[0] << " times its picture with power 1" << std::endl;
		ASSERT_GT(physical, 0.0f);
		EXPECT_NEAR(drawn / physical, 1.0f, 0.02f);
		if (time.sunElevationDegrees > 0.0f)
		{
			EXPECT_NEAR(skyMean[1] / skyMean[0], factor, 0.01f * factor) << "the sky is drawn times the factor";
		}
	}
	sky->SetBrightnessPower(1.0f);
}

VANTO_DEVICE_SUITE(WeatherFrameDevice, test::kDrawing);
