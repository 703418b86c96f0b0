// Rain and snow on lavapipe with validation on, lit by the CPU sky at noon.
// The vertex shader places every particle from its vertex index; the
// engine's copy of that maths predicts where each lands on the screen, and
// the picture must hold a particle there exactly when the prediction has one
// in front of the view's depth. A near depth quad over half the view hides
// every particle behind it. Each lit pixel's colour over its opacity is the
// particle's radiance, which must match the engine's lighting of a drop or a
// flake. Writes precipitation-rain.png and precipitation-snow.png beside the
// test program.
#include "RendererDeviceFixture.h"

#include "Weather/BasePrecipitationRenderer.h"
#include "Sky/CloudShadowStruct.h"
#include "Weather/PrecipitationParticles.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframer.h"
#include "support/BytesAs.h"
#include "support/ReversedView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

using namespace vanto;
using clouds::BasePrecipitationRenderer;
using crossplatform::PixelFormat;
using crossplatform::vec2;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kPrecipitationWidth = 96, kPrecipitationHeight = 64;
	constexpr float kQuadDistance = 0.25f; // nearer than the nearest rain
	constexpr int kFrames = 8;

	// A predicted particle: its streak's ends in pixels (y down), through the drop's disc at each end.
	struct Particle
	{
		vec2 tail, head, centre;
		float opacity;
		float depth;
		vec3 direction;
	};

	class PrecipitationDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			sky.SetTime(0.5f);
			sky.Update();
			sky.FinishTables();
			const float eye[3] = {0.0f, 0.0f, 2.0f}, forward[3] = {0.3f, 1.0f, 0.1f};
			test::SetReversedView(context.viewStruct, eye, forward, 1.2f, 0.8f, 0.1f, 10000.0f);

			// The right half a quad just in front of the camera.
			depthTexture = RightHalfNearDepth(kPrecipitationWidth, kPrecipitationHeight, kQuadDistance);

			fb.reset(platform.CreateFramebuffer("precipitation"));
			fb->SetFormat(PixelFormat::RGBA_32_FLOAT);
			fb->SetWidthAndHeight(kPrecipitationWidth, kPrecipitationHeight, 1);
			fb->RestoreDeviceObjects(&platform);

			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
			ASSERT_NE(renderer.GetEffect(), nullptr);
			renderer.SetMaxParticles(3000);
			renderer.SetPrecipitationRadiusMetres(6.0f);
			renderer.SetNearestRainMetres(0.3f);
			renderer.SetIntensity(1.0f);
			const sky::float4 sun = sky.GetDirectLightAt(sky.GetTime(), eye[2] / 1000.0f);
			sunlight = vec3(sun.x, sun.y, sun.z);
		}

		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			fb.reset();
			shadow.reset();
			depthTexture.reset();
			RendererDeviceTest::TearDown();
		}

		// kFrames frames at 60 per second; returns the last one's pixels.
		std::vector<float> Draw(int mode)
		{
			std::vector<float> rgba;
			for (int frame = 0; frame < kFrames; frame++)
			{
				device.Begin();
				fb->Activate(context);
				fb->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
				renderer.PreRenderUpdate(context, 1.0f / 60.0f);
				renderer.Render(context, depthTexture.get(), nullptr, 300000.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f), sunlight, vec3(), mode, clock, true);
				clock += 1.0f / 60.0f;
				fb->Deactivate(context);
				EXPECT_TRUE(device.SubmitAndWait());
				context.frameNumber++;
			}
			rgba = test::BytesAs<float>(Read(fb->GetTexture(), 16));
			return rgba;
		}

		// Where the engine's copy of the vertex shader puts the particles the last frame drew.
		std::vector<Particle> Predict() const
		{
			const clouds::RainConstants &rc = renderer.GetRainConstants();
			const clouds::RainPerViewConstants &pv = renderer.GetRainPerViewConstants();
			const int n = clouds::PrecipitationParticleCount(renderer.GetMaxParticles(), renderer.GetViewStore(0)->intensity);
			std::vector<Particle> out;
			for (int i = 0; i < n; i++)
			{
				// Corners 0 and 5 lie either side of the tail, 1 and 2 of the head.
				vec2 corners[6];
				clouds::ParticleVertex v;
				for (int c : {0, 1, 2, 5})
				{
					v = clouds::PlaceParticleVertex(uint32_t(6 * i + c), rc, pv);
					corners[c] = vec2(v.screenTexCoord.x * kPrecipitationWidth, v.screenTexCoord.y * kPrecipitationHeight);
				}
				if (v.hidden)
					continue;
				const vec2 tail((corners[0].x + corners[5].x) * 0.5f, (corners[0].y + corners[5].y) * 0.5f);
				const vec2 head((corners[1].x + corners[2].x) * 0.5f, (corners[1].y + corners[2].y) * 0.5f);
				const vec2 centre((tail.x + head.x) * 0.5f, (tail.y + head.y) * 0.5f);
				const float d = crossplatform::length(v.relativePosition);
				out.push_back({tail, head, centre, v.shape.z, v.shape.w, v.relativePosition / d});
			}
			return out;
		}

		static float At(const std::vector<float> &rgba, int x, int y, int c)
		{
			return rgba[(size_t(y) * kPrecipitationWidth + size_t(x)) * 4 + size_t(c)];
		}

		// Distance from a pixel's centre to a particle's streak, pixels.
		static float FromStreak(const Particle &p, int x, int y)
		{
			const float cx = float(x) + 0.5f - p.tail.x, cy = float(y) + 0.5f - p.tail.y;
			const float ax = p.head.x - p.tail.x, ay = p.head.y - p.tail.y, l2 = ax * ax + ay * ay;
			const float t = l2 > 0.0f ? std::clamp((cx * ax + cy * ay) / l2, 0.0f, 1.0f) : 0.0f;
			return std::hypot(cx - t * ax, cy - t * ay);
		}

		// Every visible pixel's colour over its opacity is the flake's radiance, within 1 per cent.
		void ExpectFlakes(const std::vector<float> &rgba, const vec3 &expected)
		{
			int lit = 0;
			for (int y = 0; y < kPrecipitationHeight; y++)
				for (int x = 0; x < kPrecipitationWidth; x++)
				{
					const float a = At(rgba, x, y, 3);
					if (a < 0.01f)
						continue;
					lit++;
					for (int k = 0; k < 3; k++)
						ASSERT_NEAR(At(rgba, x, y, k) / a, expected[k], 0.01f * expected[k]) << "pixel " << x << ", " << y << " channel " << k;
				}
			EXPECT_GT(lit, 50);
		}

		void WritePicture(const char *name, const std::vector<float> &rgba, const vec3 &background)
		{
			// Over a sky of the background's radiance, exposed so that it is mid grey, sRGB.
			const float exposure = 0.5f / std::max({background.x, background.y, background.z, 1e-6f});
			std::vector<unsigned char> png(size_t(kPrecipitationWidth) * kPrecipitationHeight * 4);
			for (size_t p = 0; p < size_t(kPrecipitationWidth) * kPrecipitationHeight; p++)
			{
				const float a = rgba[p * 4 + 3];
				for (int k = 0; k < 3; k++)
				{
					const float v = std::clamp((rgba[p * 4 + size_t(k)] + (1.0f - a) * background[k]) * exposure, 0.0f, 1.0f);
					png[p * 4 + size_t(k)] = (unsigned char)std::lround(255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f));
				}
				png[p * 4 + 3] = 255;
			}
			EXPECT_TRUE(test::WritePng(name, kPrecipitationWidth, kPrecipitationHeight, png));
		}

		// Particles are drawn where predicted and nowhere else; none behind the quad.
		void CheckPlacement(const std::vector<float> &rgba, const std::vector<Particle> &particles)
		{
			int behindQuad = 0, seen = 0, inFront = 0;
			std::vector<bool> nearParticle(size_t(kPrecipitationWidth) * kPrecipitationHeight, false);
			for (const Particle &p : particles)
			{
				for (int y = 0; y < kPrecipitationHeight; y++)
					for (int x = 0; x < kPrecipitationWidth; x++)
						if (FromStreak(p, x, y) < 1.5f)
							nearParticle[size_t(y) * kPrecipitationWidth + size_t(x)] = true;
				const int px = int(p.centre.x), py = int(p.centre.y);
				if (px < 1 || py < 1 || px >= kPrecipitationWidth - 1 || py >= kPrecipitationHeight - 1)
					continue;
				if (px >= kPrecipitationWidth / 2)
				{
					behindQuad++;
					continue;
				}
				if (p.opacity < 0.005f || px >= kPrecipitationWidth / 2 - 2)
					continue;
				inFront++;
				float best = 0.0f;
				for (int dy = -1; dy <= 1; dy++)
					for (int dx = -1; dx <= 1; dx++)
						best = std::max(best, At(rgba, px + dx, py + dy, 3));
				if (best > 0.0f)
					seen++;
			}
			ASSERT_GT(inFront, 20);
			ASSERT_GT(behindQuad, 20) << "the quad must have particles to hide";
			EXPECT_GE(seen, inFront * 95 / 100) << seen << " of " << inFront << " predicted particles drawn";
			int stray = 0, hidden = 0;
			for (int y = 0; y < kPrecipitationHeight; y++)
				for (int x = 0; x < kPrecipitationWidth; x++)
				{
					if (At(rgba, x, y, 3) <= 0.0f)
						continue;
					if (x >= kPrecipitationWidth / 2)
						hidden++;
					else if (!nearParticle[size_t(y) * kPrecipitationWidth + size_t(x)])
						stray++;
				}
			EXPECT_EQ(hidden, 0) << "pixels drawn behind the near quad";
			EXPECT_LE(stray, 2) << "pixels drawn away from every predicted particle";
		}

		// Checks each lone drop's pixel (colour over opacity is the drop's
		// radiance) against the drop's radiance under the constants' light and
		// the environment radiance given; how many were checked.
		int CheckLoneDrops(const std::vector<float> &rgba, const std::vector<Particle> &particles, const vec3 &environment)
		{
			const clouds::RainConstants &rc = renderer.GetRainConstants();
			int checked = 0;
			for (const Particle &p : particles)
			{
				const int px = int(p.centre.x), py = int(p.centre.y);
				if (px < 2 || py < 2 || px >= kPrecipitationWidth / 2 - 2 || py >= kPrecipitationHeight - 2 || p.opacity < 0.01f)
					continue;
				bool alone = true;
				for (const Particle &q : particles)
					if (&q != &p && FromStreak(q, px, py) < 3.0f)
						alone = false;
				const float a = At(rgba, px, py, 3);
				if (!alone || a < 0.002f)
					continue;
				const vec3 expected = clouds::RainDropRadiance(vec3(rc.lightColour.x, rc.lightColour.y, rc.lightColour.z), environment,
																crossplatform::dot(rc.lightDir, p.direction));
				for (int k = 0; k < 3; k++)
					EXPECT_NEAR(At(rgba, px, py, k) / a, expected[k], 0.02f * expected[k]) << "drop at " << px << ", " << py << " channel " << k;
				checked++;
			}
			return checked;
		}

		sky::SkyKeyframer sky{nullptr, nullptr, 16, 16, 300.0f};
		std::unique_ptr<crossplatform::Texture> depthTexture, shadow;
		std::unique_ptr<crossplatform::BaseFramebuffer> fb;
		BasePrecipitationRenderer renderer;
		vec3 sunlight;
		float clock = 10.0f; // seconds
	};
}

TEST_P(PrecipitationDevice, RainStreaksLandWherePredictedLitAsDropsAndHideBehindNearDepth)
{
	renderer.SetRainDropSizeMm(10.0f);
	const std::vector<float> rgba = Draw(BasePrecipitationRenderer::kNoCubemap);
	const std::vector<Particle> particles = Predict();
	CheckPlacement(rgba, particles);

	const clouds::RainConstants &rc = renderer.GetRainConstants();
	const vec3 environment = vec3(rc.skyRadiance, rc.skyRadiance, rc.skyRadiance);
	const int checked = CheckLoneDrops(rgba, particles, environment);
	EXPECT_GT(checked, 3);
	WritePicture("precipitation-rain.png", rgba, environment);
}

// The sky's ambient light is its mean radiance (some of what a drop
// reflects and refracts toward the camera): with no cubemap a drop takes
// the sky's ambient radiance at the camera, grey, as its environment.
TEST_P(PrecipitationDevice, RainDropsWithoutACubemapSeeTheSkysAmbientRadiance)
{
	renderer.SetRainDropSizeMm(10.0f);
	const std::vector<float> rgba = Draw(BasePrecipitationRenderer::kNoCubemap);
	const sky::float4 ambient = sky.GetAmbient(context.viewStruct.cam_pos.z / 1000.0f);
	const float grey = (ambient.x + ambient.y + ambient.z) / 3.0f;
	EXPECT_GT(CheckLoneDrops(rgba, Predict(), vec3(grey, grey, grey)), 3);
}

// A flake without a cubemap takes on its top the sky's irradiance on level
// ground, its radiance over the upper hemisphere as the composite draws it,
// which near the ground is some 1.3 to 1.7 times pi times its ambient
// radiance (the mean over the sphere, the ground's half dark).
TEST_P(PrecipitationDevice, SnowFlakesWithoutACubemapTakeTheSkysIrradianceOverTheUpperHemisphere)
{
	renderer.SetRainToSnow(1.0f);
	renderer.SetSnowFlakeSizeMm(20.0f);
	renderer.SetWaver(1.0f);
	const std::vector<float> rgba = Draw(BasePrecipitationRenderer::kNoCubemap);
	CheckPlacement(rgba, Predict());
	const float altitudeKm = context.viewStruct.cam_pos.z / 1000.0f;
	const vec3 hemisphere = sky::SkyIrradianceOnLevelGround(sky, altitudeKm);
	const float skyUp = (hemisphere.x + hemisphere.y + hemisphere.z) / 3.0f;
	const sky::float4 ambient = sky.GetAmbient(altitudeKm);
	EXPECT_GT(skyUp, 1.2f * 3.14159265f * (ambient.x + ambient.y + ambient.z) / 3.0f) << "the ground's half of the sphere is dark";
	const vec3 expected = clouds::SnowFlakeRadiance(sunlight, vec3(skyUp, skyUp, skyUp));
	ExpectFlakes(rgba, expected);
	std::cout << "snow without a cubemap: the sky's irradiance on level ground " << skyUp << ", pi times its ambient radiance "
			  << 3.14159265f * (ambient.x + ambient.y + ambient.z) / 3.0f << "; the flake's radiance " << expected.x << ", " << expected.y << ", "
			  << expected.z << std::endl;
}

TEST_P(PrecipitationDevice, SnowFlakesUnderACloudShadowTakeTheFlakesRadiance)
{
	renderer.SetRainToSnow(1.0f);
	renderer.SetSnowFlakeSizeMm(20.0f);
	renderer.SetWaver(1.0f);
	// A cloud layer whose base is 1 km up lets a quarter of the sunlight through.
	shadow.reset(platform.CreateTexture("cloud shadow"));
	shadow->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_32_FLOAT);
	std::vector<float> texels(16 * 4);
	for (size_t i = 0; i < 16; i++)
	{
		texels[i * 4] = 0.25f;
		texels[i * 4 + 3] = 1.0f;
	}
	device.Begin();
	shadow->setTexels(context, texels.data(), 0, 16);
	EXPECT_TRUE(device.SubmitAndWait());
	clouds::CloudShadowStruct s;
	s.cloudShadowTexture = shadow.get();
	const float layer[16] = {1e-4f, 0.0f, 0.0f, 0.0f, 0.0f, 1e-4f, 0.0f, 0.0f, 0.0f, 0.0f, 1e-3f, 0.0f, 0.5f, 0.5f, -1.0f, 1.0f};
	s.shadowMatrix = layer;
	renderer.SetRainMap(s);

	const std::vector<float> rgba = Draw(BasePrecipitationRenderer::kCubemap);
	CheckPlacement(rgba, Predict());
	const clouds::RainConstants &rc = renderer.GetRainConstants();
	const float skyUp = rc.skyIrradiance * (1.0f + 0.7f * (0.25f - 1.0f));
	const vec3 expected = clouds::SnowFlakeRadiance(vec3(rc.lightColour.x, rc.lightColour.y, rc.lightColour.z) * 0.25f, vec3(skyUp, skyUp, skyUp));
	ExpectFlakes(rgba, expected);
	WritePicture("precipitation-snow.png", rgba, vec3(rc.skyRadiance, rc.skyRadiance, rc.skyRadiance));
}

TEST_P(PrecipitationDevice, CoverAboveAndARainlessMapHideEveryParticle)
{
	// A 1 x 1 texture of value 1: the rain depth's cover, the rain map's rain.
	auto single = [&](const char *name, float value) {
		std::unique_ptr<crossplatform::Texture> t(platform.CreateTexture(name));
		t->ensureTexture2DSizeAndFormat(&platform, 1, 1, PixelFormat::RGBA_32_FLOAT);
		const float texel[4] = {value, value, value, 1.0f};
		device.Begin();
		t->setTexels(context, texel, 0, 1);
		EXPECT_TRUE(device.SubmitAndWait());
		return t;
	};
	auto litPixels = [&]() {
		const std::vector<float> rgba = Draw(BasePrecipitationRenderer::kNoCubemap);
		int lit = 0;
		for (int y = 0; y < kPrecipitationHeight; y++)
			for (int x = 0; x < kPrecipitationWidth; x++)
				lit += At(rgba, x, y, 3) > 0.0f ? 1 : 0;
		return lit;
	};
	ASSERT_GT(litPixels(), 50);

	// World to the rain depth texture: (u, v) over 100 m, the particles' depth d.
	std::unique_ptr<crossplatform::Texture> cover = single("rain depth", 1.0f);
	renderer.SetRainDepthTexture(cover.get());
	float toCover[16] = {0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f};
	renderer.SetRainDepthTransform(toCover);
	EXPECT_EQ(litPixels(), 0) << "every particle lies below the cover";
	toCover[14] = 2.0f;
	renderer.SetRainDepthTransform(toCover);
	EXPECT_GT(litPixels(), 50) << "every particle lies above the cover";
	renderer.SetRainDepthTexture(nullptr);

	// A cloud layer 1 km up that rains nowhere, then everywhere.
	std::unique_ptr<crossplatform::Texture> dry = single("dry rain map", 0.0f), wet = single("wet rain map", 1.0f);
	clouds::CloudShadowStruct s;
	const float layer[16] = {1e-4f, 0.0f, 0.0f, 0.0f, 0.0f, 1e-4f, 0.0f, 0.0f, 0.0f, 0.0f, 1e-3f, 0.0f, 0.5f, 0.5f, -1.0f, 1.0f};
	s.shadowMatrix = layer;
	s.rainMapTexture = dry.get();
	renderer.SetRainMap(s);
	EXPECT_EQ(litPixels(), 0);
	s.rainMapTexture = wet.get();
	renderer.SetRainMap(s);
	EXPECT_GT(litPixels(), 50);
	renderer.SetRainMap(clouds::CloudShadowStruct());
}

VANTO_DEVICE_SUITE(PrecipitationDevice, test::kDrawing);
