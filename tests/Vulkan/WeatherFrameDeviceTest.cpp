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
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/AnsweringCloudRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kWidth = 128, kHeight = 64;
	constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
	constexpr float kCameraAltitudeMetres = 100.0f;
	// Looking north, 10 degrees up, 60 degrees high.
	constexpr float kPitch = 10.0f * kDegrees, kVerticalFov = 60.0f * kDegrees;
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

	struct Picture
	{
		std::vector<float> rgba; // radiance, exposure 1
		vec3 At(int x, int y) const
		{
			const float *p = &rgba[size_t(y * kWidth + x) * 4];
			return vec3(p[0], p[1], p[2]);
		}
		vec3 Mean(int x0, int x1, int y0, int y1) const
		{
			vec3 s(0.0f, 0.0f, 0.0f);
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
					s = s + At(x, y);
			return s / float((x1 - x0) * (y1 - y0));
		}
	};

	float Luminance(const vec3 &c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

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
			answering = static_cast<AnsweringWeatherRenderer *>(weather.get());
			target.reset(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("weather")));
			target->SetFormat(PixelFormat::RGBA_32_FLOAT);
			target->SetWidthAndHeight(kWidth, kHeight, 1);
			target->RestoreDeviceObjects(&platform);
			depth.reset(platform.CreateTexture("depth"));
			depth->ensureTexture2DSizeAndFormat(&platform, kWidth, kHeight, PixelFormat::R_32_FLOAT);
		}
		void TearDown() override
		{
			target.reset();
			depth.reset();
			WeatherDeviceTest::TearDown();
		}

		Picture Draw(const Weather &w, int frames = 3)
		{
			environment.cloud2DKeyframer->SetVisible(w.layer2D);
			environment.cloudKeyframer->SetVisible(w.deck);
			// During the strike, drawn or not.
			sky->SetTime(kStrikeDay + 0.5f * kStrikeDays);
			sky->Reset();
			environment.Update();
			sky->FinishTables();
			environment.Update();

			crossplatform::ViewStruct &view = context.viewStruct;
			view.view_id = 1;
			const float look[3] = {0.0f, std::cos(kPitch), std::sin(kPitch)};
			const float up[3] = {0.0f, 0.0f, 1.0f}, position[3] = {0.0f, 0.0f, kCameraAltitudeMetres};
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			const float horizontalFov = 2.0f * std::atan(std::tan(kVerticalFov / 2.0f) * float(kWidth) / float(kHeight));
			view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(horizontalFov, kVerticalFov, 1.0f, 0.0f));
			crossplatform::ViewStruct::Init(view);

			const clouds::RenderFlags flags = clouds::kStandardRenderFlags | (w.strike ? clouds::Lightning : clouds::NoRenderFlags) |
											  (w.rain ? clouds::Precipitation : clouds::NoRenderFlags);
			Picture p;
			for (int frame = 0; frame < frames; frame++)
			{
				device.Begin();
				std::vector<float> zeros(size_t(kWidth * kHeight), 0.0f);
				depth->setTexels(context, zeros.data(), 0, kWidth * kHeight);
				realTime += 1.0f / 30.0f;
				weather->PreRenderUpdate(context, realTime);
				answering->Clouds().AnswerEveryQuery(1.0f, w.rain ? 1.0f : 0.0f);
				target->Activate(context);
				target->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
				const crossplatform::int4 viewports[3] = {crossplatform::int4(0, 0, kWidth, kHeight), {}, {}};
				vec3 colour(1.0f, 1.0f, 1.0f);
				weather->Render(context, &view, flags, 1.0f, 1.0f, depth.get(), nullptr, viewports, nullptr, &colour, 0);
				target->Deactivate(context);
				EXPECT_TRUE(device.SubmitAndWait()) << w.name;
				context.frameNumber++;
			}
			const std::vector<unsigned char> bytes = Read(target->GetTexture(), 16);
			p.rgba.resize(bytes.size() / 4);
			std::memcpy(p.rgba.data(), bytes.data(), bytes.size());
			WritePicture(p, std::string("weather-frame-") + w.name + ".png");
			return p;
		}

		// Exposed for the mean of the picture, with a display gamma.
		static void WritePicture(const Picture &p, const std::string &name)
		{
			const float exposure = 0.3f / std::max(Luminance(p.Mean(0, kWidth, 0, kHeight)), 1e-12f);
			std::vector<unsigned char> rgba;
			for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
			{
				for (int c = 0; c < 3; c++)
					rgba.push_back((unsigned char)(255.0f * std::pow(std::clamp(p.rgba[i + c] * exposure, 0.0f, 1.0f), 1.0f / 2.2f)));
				rgba.push_back(255);
			}
			EXPECT_TRUE(test::WritePng(name, kWidth, kHeight, rgba));
		}

		AnsweringWeatherRenderer *answering = nullptr;
		std::unique_ptr<vulkan::Framebuffer> target;
		std::unique_ptr<crossplatform::Texture> depth;
		float realTime = 1.0f;
	};
}

TEST_F(WeatherFrameDevice, TheLayerLightningAndRainAreDrawnWhereTheyBelong)
{
	ASSERT_NE(weather->Get2DCloudRenderer(), nullptr);
	ASSERT_NE(weather->GetLightningRenderer(), nullptr);
	ASSERT_NE(weather->GetPrecipitationRenderer(), nullptr);
	ASSERT_NE(weather->GetAtmosphericsRenderer(), nullptr);

	// The 2D layer over clear air: its sunlit cloud brightens the sky above
	// the horizon; below it, looking down from the ground, nothing changes.
	const Picture clear = Draw({"clear", false, false, false, false});
	const Picture layer = Draw({"layer2d", true, false, false, false});
	const int horizon = kHeight / 2 + 8;
	EXPECT_GT(Luminance(layer.Mean(0, kWidth, 0, kHeight / 3)), 1.5f * Luminance(clear.Mean(0, kWidth, 0, kHeight / 3)));
	const float clearGround = Luminance(clear.Mean(0, kWidth, horizon + 4, kHeight));
	EXPECT_NEAR(Luminance(layer.Mean(0, kWidth, horizon + 4, kHeight)), clearGround, 0.05f * clearGround);

	// Under the deck: the strike's column brightens, the rest of the picture does not change much.
	const Picture calm = Draw({"deck", false, true, false, false});
	const Picture flash = Draw({"strike", false, true, true, false});
	ASSERT_GT(environment.cloudKeyframer->GetLightningProperties(sky->GetTime(), 0.0f).numLevels, 0) << "the strike must start in the deck";
	// The bolt runs from the ground up into the deck 3 km away, in the middle
	// columns: pixels there shine out, and nowhere else.
	auto brightened = [&](const Picture &p, int x0, int x1) {
		int n = 0;
		for (int y = 0; y < kHeight; y++)
			for (int x = x0; x < x1; x++)
				n += Luminance(p.At(x, y)) > 1.1f * Luminance(calm.At(x, y));
		return n;
	};
	const int mid = kWidth / 2;
	EXPECT_GE(brightened(flash, mid - 6, mid + 6), 8);
	EXPECT_EQ(brightened(flash, 0, kWidth / 4) + brightened(flash, 3 * kWidth / 4, kWidth), 0);

	// Rain: drops lit by the day's light, over the whole view.
	const Picture rain = Draw({"rain", false, true, false, true});
	int changed = 0;
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			changed += std::fabs(Luminance(rain.At(x, y)) - Luminance(calm.At(x, y))) > 0.01f * Luminance(calm.At(x, y));
	EXPECT_GT(changed, kWidth * kHeight / 20) << Luminance(rain.Mean(0, kWidth, 0, kHeight)) << " " << Luminance(calm.Mean(0, kWidth, 0, kHeight));
}
