// The terrain on Vulkan and Direct3D 12, lit by the CPU sky model: the sun's
// and the moon's irradiance at the camera, the sky's irradiance and the loss
// and inscatter tables of the view, as a weather renderer would hand them
// over. At noon near slopes that face the sun must come out brighter than
// those that face away, and far hills closer to the colour of the horizon sky
// than near ones (writes terrain-noon.png beside the test program); the sky's
// light lights the ground as much as it does against the sun's beam; and level
// ground takes the dominant light and the sky's light by day, at twilight and
// at night.
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Terrain/TerrainHeightMap.h"
#include "support/BytesAs.h"
#include "support/FixedSkyInterface.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using math::Vector3;

namespace
{
	constexpr int kTerrainWidth = 160, kTerrainHeight = 96;
	constexpr float kHorizontalFov = 1.2f;
	constexpr int kTableDistances = 32, kTableElevations = 32;

	float Channel(const vec3 &v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

	float Luminance(const float *rgb)
	{
		return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
	}

	// Distance between two colours relative to the second's brightness.
	float ColourDistance(const float *rgb, const vec3 &to)
	{
		const float dr = rgb[0] - to.x, dg = rgb[1] - to.y, db = rgb[2] - to.z;
		return std::sqrt(dr * dr + dg * dg + db * db) / std::max(1e-6f, std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z));
	}

	class TerrainDevice : public test::RendererDeviceTest
	{
	protected:
		// Loss or inscatter of the view from altitudeKm laid out as the sky
		// renderer's fades: the square root of the distance fraction across,
		// the elevation down from the zenith, texel centres at the samples.
		std::unique_ptr<crossplatform::Texture> Table(bool loss, float altitudeKm, float maxDistanceKm)
		{
			std::vector<float> texels(size_t(kTableDistances) * kTableElevations * 4);
			for (int j = 0; j < kTableElevations; j++)
				for (int i = 0; i < kTableDistances; i++)
				{
					const float across = (float(i) + 0.5f) / float(kTableDistances), down = (float(j) + 0.5f) / float(kTableElevations);
					const float distanceKm = maxDistanceKm * across * across;
					const float elevation = std::asin(1.0f - 2.0f * down);
					const sky::float4 v = loss ? sky.LookupLoss(altitudeKm, elevation, distanceKm)
											   : sky.LookupInscatter(true, altitudeKm, elevation, distanceKm);
					float *t = &texels[(size_t(j) * kTableDistances + size_t(i)) * 4];
					t[0] = v.x;
					t[1] = v.y;
					t[2] = v.z;
					t[3] = 1.0f;
				}
			std::unique_ptr<crossplatform::Texture> t(platform.CreateTexture(loss ? "terrain loss" : "terrain inscatter"));
			t->ensureTexture2DSizeAndFormat(&platform, kTableDistances, kTableElevations, PixelFormat::RGBA_32_FLOAT);
			t->setTexels(context, texels.data(), 0, kTableDistances * kTableElevations);
			return t;
		}

		// The view from eye along forward, its vertical field of the target's shape.
		void Look(const Vector3 &eye, const Vector3 &forward)
		{
			math::Matrix4x4 viewMatrix;
			crossplatform::MakeViewMatrixFromDirection(viewMatrix, &forward.x, kUp, &eye.x);
			context.viewStruct.view = viewMatrix;
			context.viewStruct.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(kHorizontalFov, VerticalFov(), 10.0f, 400000.0f));
			crossplatform::ViewStruct::Init(context.viewStruct);
		}

		static float VerticalFov() { return 2.0f * std::atan(std::tan(kHorizontalFov / 2.0f) * float(kTerrainHeight) / float(kTerrainWidth)); }

		std::unique_ptr<crossplatform::BaseFramebuffer> Target()
		{
			std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer("terrain"));
			fb->SetFormat(PixelFormat::RGBA_32_FLOAT);
			fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
			fb->SetWidthAndHeight(kTerrainWidth, kTerrainHeight, 1);
			fb->RestoreDeviceObjects(&platform);
			return fb;
		}

		// The target's RGBA floats after one draw of the terrain.
		std::vector<float> Draw(terrain::BaseTerrainRenderer &renderer, crossplatform::BaseFramebuffer &fb)
		{
			device.Begin();
			fb.Activate(context);
			fb.Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
			renderer.Render(context, 1.0f);
			fb.Deactivate(context);
			EXPECT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
			return test::BytesAs<float>(Read(fb.GetTexture(), 16));
		}

		struct Hit
		{
			float distance;
			Vector3 normal;
			size_t pixel;
		};

		// Each pixel's ground point by marching its ray through the height
		// map, with the slope of the drawn facets there.
		static std::vector<Hit> GroundHits(terrain::TerrainHeightMap &heights, const Vector3 &eye, const Vector3 &forward)
		{
			Vector3 right, camUp, dir;
			crossplatform::MakeCameraAxes(dir, right, camUp, &forward.x, kUp);
			const float tanX = std::tan(kHorizontalFov / 2.0f), tanY = std::tan(VerticalFov() / 2.0f);
			std::vector<Hit> hits;
			for (int y = 0; y < kTerrainHeight; y++)
				for (int x = 0; x < kTerrainWidth; x++)
				{
					const float sx = (2.0f * (float(x) + 0.5f) / kTerrainWidth - 1.0f) * tanX, sy = (1.0f - 2.0f * (float(y) + 0.5f) / kTerrainHeight) * tanY;
					Vector3 ray = dir + right * sx + camUp * sy;
					ray.Normalise();
					Vector3 ground(0.0f, 0.0f, 0.0f);
					if (!heights.IntersectRay(eye, ray, ground))
						continue;
					// Differences across one grid cell.
					const float cell = heights.GetExtentX() / float(heights.GetNumSamples()), half = cell / 2.0f;
					const float dx = heights.GetHeightAt(ground.x + half, ground.y) - heights.GetHeightAt(ground.x - half, ground.y);
					const float dy = heights.GetHeightAt(ground.x, ground.y + half) - heights.GetHeightAt(ground.x, ground.y - half);
					Vector3 normal(-dx, -dy, cell);
					normal.Normalise();
					hits.push_back(Hit{(ground - eye).Magnitude(), normal, size_t(y) * kTerrainWidth + size_t(x)});
				}
			return hits;
		}

		// The target's pixels times the exposure as an sRGB picture beside the test program.
		static void WritePicture(const char *name, const std::vector<float> &pixels, float exposure)
		{
			std::vector<unsigned char> png(size_t(kTerrainWidth) * kTerrainHeight * 4);
			for (size_t p = 0; p < size_t(kTerrainWidth) * kTerrainHeight; p++)
			{
				for (int k = 0; k < 3; k++)
				{
					const float v = std::clamp(pixels[p * 4 + size_t(k)] * exposure, 0.0f, 1.0f);
					png[p * 4 + size_t(k)] = (unsigned char)std::lround(255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f));
				}
				png[p * 4 + 3] = 255;
			}
			EXPECT_TRUE(test::WritePng(name, kTerrainWidth, kTerrainHeight, png));
		}

		static constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
		sky::SkyKeyframer sky{nullptr, nullptr, 16, 16, 300.0f};
	};
}

TEST_P(TerrainDevice, NoonSlopesFacingTheSunAreBrighterAndFarHillsFadeToTheHorizon)
{
	sky.SetTime(0.5f);
	sky.Update();
	sky.FinishTables();
	const vec3 toSun = sky.GetDirectionToLight();
	ASSERT_GT(toSun.z, 0.3f) << "the sun is up at noon";

	terrain::BaseTerrainRenderer renderer;
	terrain::TerrainHeightMap &heights = renderer.GetHeightMap();
	renderer.RestoreDeviceObjects(&platform);
	ASSERT_NE(renderer.GetEffect(), nullptr);
	ASSERT_EQ(renderer.GetVertexCount(), 524288);

	// Above the middle of the grid, looking across the sun's direction and a little down.
	const Vector3 eye(0.0f, 0.0f, std::max(0.0f, heights.GetHeightAt(0.0f, 0.0f)) + 2500.0f);
	const float altitudeKm = eye.z / 1000.0f;
	Vector3 forward(-toSun.y, toSun.x, 0.0f);
	forward.Normalise();
	forward = forward * std::cos(0.12f) + Vector3(0.0f, 0.0f, -std::sin(0.12f));
	Look(eye, forward);

	const float maxDistanceKm = 300.0f;
	const sky::float4 sun = sky.GetDirectLightAt(sky.GetTime(), altitudeKm);
	const sky::float4 ambient = sky.GetAmbient(altitudeKm);
	renderer.SetSkyInterface(&sky);
	renderer.SetLighting(vec3(sun.x, sun.y, sun.z), vec3(0.0f, 0.0f, 0.0f), vec3(ambient.x, ambient.y, ambient.z));

	std::unique_ptr<crossplatform::BaseFramebuffer> fb = Target();

	// Once without the atmosphere, to see the ground's own light, and once
	// through it, as the view shows it.
	std::unique_ptr<crossplatform::Texture> loss, inscatter;
	auto draw = [&](bool aerial) {
		if (!loss)
		{
			device.Begin();
			loss = Table(true, altitudeKm, maxDistanceKm);
			inscatter = Table(false, altitudeKm, maxDistanceKm);
			EXPECT_TRUE(device.SubmitAndWait());
		}
		renderer.SetAerialPerspective(aerial ? terrain::AerialPerspective{loss.get(), inscatter.get(), maxDistanceKm * 1000.0f}
											 : terrain::AerialPerspective{});
		return Draw(renderer, *fb);
	};
	const std::vector<float> groundOnly = draw(false);
	const std::vector<float> pixels = draw(true);

	const sky::float4 horizon4 = sky.LookupInscatter(true, altitudeKm, 0.0f, maxDistanceKm);
	const vec3 horizon(horizon4.x, horizon4.y, horizon4.z);
	std::vector<Hit> near, far;
	for (const Hit &hit : GroundHits(heights, eye, forward))
		if (hit.distance < 15000.0f)
			near.push_back(hit);
		else if (hit.distance > 80000.0f)
			far.push_back(hit);
	ASSERT_GT(near.size(), 200u);
	ASSERT_GT(far.size(), 50u);

	// Near slopes of like steepness (and so like ground cover) whose downhill
	// side points towards the sun, against those whose downhill side points away.
	Vector3 sunAcross(toSun.x, toSun.y, 0.0f);
	sunAcross.Normalise();
	double facing = 0.0, away = 0.0;
	int facingCount = 0, awayCount = 0;
	for (const Hit &h : near)
	{
		if (h.normal.z < 0.8f || h.normal.z > 0.97f)
			continue;
		Vector3 downhill(h.normal.x, h.normal.y, 0.0f);
		downhill.Normalise();
		const float aspect = downhill.x * sunAcross.x + downhill.y * sunAcross.y;
		if (aspect > 0.7f)
		{
			facing += Luminance(&groundOnly[h.pixel * 4]);
			facingCount++;
		}
		else if (aspect < -0.7f)
		{
			away += Luminance(&groundOnly[h.pixel * 4]);
			awayCount++;
		}
	}
	ASSERT_GT(facingCount, 20);
	ASSERT_GT(awayCount, 20);
	facing /= facingCount;
	away /= awayCount;
	EXPECT_GT(facing, 1.15 * away) << "mean ground radiance of " << facingCount << " pixels facing the sun " << facing << ", of " << awayCount
								   << " facing away " << away << "; sun " << sun.y << ", ambient " << ambient.y;

	double nearToHorizon = 0.0, farToHorizon = 0.0;
	for (const Hit &h : near)
		nearToHorizon += ColourDistance(&pixels[h.pixel * 4], horizon);
	for (const Hit &h : far)
		farToHorizon += ColourDistance(&pixels[h.pixel * 4], horizon);
	nearToHorizon /= double(near.size());
	farToHorizon /= double(far.size());
	EXPECT_LT(farToHorizon, 0.5 * nearToHorizon) << "relative distance to the horizon sky: far " << farToHorizon << ", near " << nearToHorizon;

	// The picture: exposed so that the horizon sky is a light grey.
	WritePicture("terrain-noon.png", pixels, 0.8f / std::max({horizon.x, horizon.y, horizon.z, 1e-6f}));

	loss.reset();
	inscatter.reset();
	fb.reset();
	renderer.InvalidateDeviceObjects();
}

// The sky's irradiance on level ground lights a facet tilted to n by
// (1 + n.z) / 2 of it, as a sky of even radiance would. Against the sun's
// beam, whose irradiance the sky gives outright, on 1 January 2000 at
// latitude and longitude 0 at 8 h and noon: a pixel drawn with the sky's light
// alone gives the albedo over pi times that light, so the picture with the
// sun's beam too is predicted from it pixel by pixel (the facets' slopes
// estimated from the height map: within a few per cent).
TEST_P(TerrainDevice, TheSkysIrradianceLightsTheGroundAgainstTheSunsBeam)
{
	terrain::BaseTerrainRenderer renderer;
	terrain::TerrainHeightMap &heights = renderer.GetHeightMap();
	renderer.RestoreDeviceObjects(&platform);
	ASSERT_NE(renderer.GetEffect(), nullptr);
	renderer.SetSkyInterface(&sky);
	const Vector3 eye(0.0f, 0.0f, std::max(0.0f, heights.GetHeightAt(0.0f, 0.0f)) + 2500.0f);
	const float altitudeKm = eye.z / 1000.0f;
	const Vector3 forward(0.0f, std::cos(0.3f), -std::sin(0.3f));
	Look(eye, forward);
	std::vector<Hit> flat;
	for (const Hit &hit : GroundHits(heights, eye, forward))
		if (hit.distance < 15000.0f && hit.normal.z > 0.9f)
			flat.push_back(hit);
	ASSERT_GT(flat.size(), 500u);
	std::unique_ptr<crossplatform::BaseFramebuffer> fb = Target();

	for (const float hours : {8.0f, 12.0f})
	{
		SCOPED_TRACE(testing::Message() << hours << " h");
		sky.SetTime(hours / 24.0f);
		sky.Update();
		sky.FinishTables();
		const vec3 toSun = sky.GetDirectionToLight();
		ASSERT_GT(toSun.z, 0.3f) << "the sun is up";
		const vec3 sun = sky.GetSunlightAt(sky.GetTime(), altitudeKm);
		const sky::float4 ambient4 = sky.GetAmbient(altitudeKm);
		const vec3 ambient(ambient4.x, ambient4.y, ambient4.z);
		const vec3 levelSky = sky::SkyIrradianceOnLevelGround(sky, altitudeKm);
		renderer.SetLighting(vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f), ambient);
		const std::vector<float> skyOnly = Draw(renderer, *fb);
		renderer.SetLighting(sun, vec3(0.0f, 0.0f, 0.0f), ambient);
		const std::vector<float> lit = Draw(renderer, *fb);
		for (int k = 0; k < 3; k++)
		{
			double drawn = 0.0, predicted = 0.0;
			for (const Hit &h : flat)
			{
				const float cosine = std::max(0.0f, h.normal.x * toSun.x + h.normal.y * toSun.y + h.normal.z * toSun.z);
				const float skyIrradiance = Channel(levelSky, k) * (0.5f + 0.5f * h.normal.z);
				drawn += lit[h.pixel * 4 + size_t(k)];
				predicted += skyOnly[h.pixel * 4 + size_t(k)] * (1.0 + Channel(sun, k) * cosine / skyIrradiance);
			}
			ASSERT_GT(predicted, 0.0) << "channel " << k;
			EXPECT_NEAR(drawn / predicted, 1.0, 0.1) << "channel " << k << ": drawn " << drawn / double(flat.size()) << ", predicted "
													 << predicted / double(flat.size()) << "; sun " << Channel(sun, k) << " at height " << toSun.z
													 << ", sky on level ground " << Channel(levelSky, k);
		}
	}
	fb.reset();
	renderer.InvalidateDeviceObjects();
}

// Level ground by day, at the end of civil twilight under a high moon and at
// night under it: a level facet's radiance is its albedo over pi times the
// irradiance of the sky's dominant light through the air (the sun's, until
// the sun is 11 degrees down, then the moon's) at the angle it meets the
// ground, and the sky's irradiance on level ground from its radiance over
// the upper hemisphere, both at the camera. Each pixel's albedo is what it
// draws under a beam of pi straight down and no sky light (writes
// terrain-level-*.png beside the test program).
TEST_P(TerrainDevice, LevelGroundTakesTheDominantLightAndTheSkysIrradianceOnIt)
{
	terrain::BaseTerrainRenderer renderer;
	// Every height at or below the floor: the ground is level at 0.
	renderer.GetHeightMap().SetMaxHeight(0.0f);
	renderer.RestoreDeviceObjects(&platform);
	ASSERT_NE(renderer.GetEffect(), nullptr);
	const Vector3 eye(0.0f, 0.0f, 2000.0f);
	const float altitudeKm = eye.z / 1000.0f;
	Look(eye, Vector3(0.0f, std::cos(0.3f), -std::sin(0.3f)));
	std::unique_ptr<crossplatform::BaseFramebuffer> fb = Target();

	test::FixedSkyInterface overhead;
	overhead.skyIrradiance = vec3(0.0f, 0.0f, 0.0f);
	renderer.SetSkyInterface(&overhead);
	renderer.SetLighting(vec3(test::kPiF, test::kPiF, test::kPiF), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	const std::vector<float> albedo = Draw(renderer, *fb);

	struct Case
	{
		const char *name;
		float sunElevationDegrees, moonElevationDegrees;
		bool moonDominates;
	} cases[] = {
		{"noon", 60.0f, -30.0f, false},
		{"twilight", -5.0f, 40.0f, false},
		{"night", -30.0f, 60.0f, true},
	};
	using test::kDegrees;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		sky.OverrideSunDirection(180.0f * kDegrees, c.sunElevationDegrees * kDegrees);
		sky.OverrideMoonDirection(200.0f * kDegrees, c.moonElevationDegrees * kDegrees);
		sky.Reset();
		sky.Update();
		sky.FinishTables();
		ASSERT_NEAR(sky.GetDirectionToSun().z, std::sin(c.sunElevationDegrees * kDegrees), 1e-4f);
		const vec3 toLight = c.moonDominates ? sky.GetDirectionToMoon() : sky.GetDirectionToSun();
		const vec3 sun = sky.GetSunlightAt(sky.GetTime(), altitudeKm), moon = sky.GetMoonlightAt(sky.GetTime(), altitudeKm);
		const sky::float4 ambient = sky.GetAmbient(altitudeKm);
		const vec3 direct = (c.moonDominates ? moon : sun) * std::max(toLight.z, 0.0f);
		const vec3 skyIrradiance = sky::SkyIrradianceOnLevelGround(sky, altitudeKm);
		renderer.SetSkyInterface(&sky);
		renderer.SetLighting(sun, moon, vec3(ambient.x, ambient.y, ambient.z));
		const std::vector<float> drawn = Draw(renderer, *fb);
		std::cout << c.name << ": direct " << direct.x << ", " << direct.y << ", " << direct.z << "; sky " << skyIrradiance.x << ", "
				  << skyIrradiance.y << ", " << skyIrradiance.z << "; drawn against predicted";
		for (int k = 0; k < 3; k++)
		{
			double sumDrawn = 0.0, sumAlbedo = 0.0;
			int ground = 0;
			for (size_t p = 0; p < size_t(kTerrainWidth) * kTerrainHeight; p++)
				if (albedo[p * 4 + 3] > 0.0f)
				{
					sumDrawn += drawn[p * 4 + size_t(k)];
					sumAlbedo += albedo[p * 4 + size_t(k)];
					ground++;
				}
			ASSERT_GT(ground, kTerrainWidth * kTerrainHeight / 3) << "the ground fills the lower part of the view";
			const double predicted = sumAlbedo / test::kPi * (Channel(direct, k) + Channel(skyIrradiance, k));
			ASSERT_GT(predicted, 0.0) << "channel " << k;
			// The same pixels' albedo: only rounding differs.
			EXPECT_NEAR(sumDrawn / predicted, 1.0, 1e-3) << "channel " << k;
			std::cout << " " << std::setprecision(6) << sumDrawn / predicted;
		}
		std::cout << std::endl;
		// Exposed so that the ground's predicted radiance is a mid grey.
		const vec3 irradiance = direct + skyIrradiance;
		const float exposure = 0.18f * test::kPiF / std::max(1e-20f, 0.3f * Luminance(&irradiance.x));
		WritePicture(("terrain-level-" + std::string(c.name) + ".png").c_str(), drawn, exposure);
	}
	fb.reset();
	renderer.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(TerrainDevice, test::kDrawing);
