// The terrain at noon on lavapipe, lit by the CPU sky model: the sun's and
// the sky's irradiance at the camera and the loss and inscatter tables of
// the view, as a weather renderer would hand them over. Near slopes that
// face the sun must come out brighter than those that face away, and far
// hills closer to the colour of the horizon sky than near ones. Writes
// terrain-noon.png beside the test program.
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Terrain/TerrainHeightMap.h"
#include "support/BytesAs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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
	const float up[3] = {0.0f, 0.0f, 1.0f};
	math::Matrix4x4 viewMatrix;
	crossplatform::MakeViewMatrixFromDirection(viewMatrix, &forward.x, up, &eye.x);
	const float verticalFov = 2.0f * std::atan(std::tan(kHorizontalFov / 2.0f) * float(kTerrainHeight) / float(kTerrainWidth));
	context.viewStruct.view = viewMatrix;
	context.viewStruct.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(kHorizontalFov, verticalFov, 10.0f, 400000.0f));
	crossplatform::ViewStruct::Init(context.viewStruct);

	const float maxDistanceKm = 300.0f;
	const sky::float4 sun = sky.GetDirectLightAt(sky.GetTime(), altitudeKm);
	const sky::float4 ambient = sky.GetAmbient(altitudeKm);
	renderer.SetSkyInterface(&sky);
	renderer.SetLighting(vec3(sun.x, sun.y, sun.z), vec3(0.0f, 0.0f, 0.0f), vec3(ambient.x, ambient.y, ambient.z));

	std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer("terrain"));
	fb->SetFormat(PixelFormat::RGBA_32_FLOAT);
	fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
	fb->SetWidthAndHeight(kTerrainWidth, kTerrainHeight, 1);
	fb->RestoreDeviceObjects(&platform);

	// Once without the atmosphere, to see the ground's own light, and once
	// through it, as the view shows it.
	std::unique_ptr<crossplatform::Texture> loss, inscatter;
	auto draw = [&](bool aerial) {
		device.Begin();
		if (!loss)
		{
			loss = Table(true, altitudeKm, maxDistanceKm);
			inscatter = Table(false, altitudeKm, maxDistanceKm);
		}
		renderer.SetAerialPerspective(aerial ? terrain::AerialPerspective{loss.get(), inscatter.get(), maxDistanceKm * 1000.0f}
											 : terrain::AerialPerspective{});
		fb->Activate(context);
		fb->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
		renderer.Render(context, 1.0f);
		fb->Deactivate(context);
		EXPECT_TRUE(device.SubmitAndWait());
		context.frameNumber++;
		return test::BytesAs<float>(Read(fb->GetTexture(), 16));
	};
	const std::vector<float> groundOnly = draw(false);
	const std::vector<float> pixels = draw(true);

	// Each pixel's ground point by marching its ray through the height map.
	Vector3 right, camUp, dir;
	crossplatform::MakeCameraAxes(dir, right, camUp, &forward.x, up);
	const float tanX = std::tan(kHorizontalFov / 2.0f), tanY = std::tan(verticalFov / 2.0f);
	const sky::float4 horizon4 = sky.LookupInscatter(true, altitudeKm, 0.0f, maxDistanceKm);
	const vec3 horizon(horizon4.x, horizon4.y, horizon4.z);
	struct Hit
	{
		float distance;
		Vector3 normal;
		const float *rgb, *ground;
	};
	std::vector<Hit> near, far;
	for (int y = 0; y < kTerrainHeight; y++)
		for (int x = 0; x < kTerrainWidth; x++)
		{
			const float sx = (2.0f * (float(x) + 0.5f) / kTerrainWidth - 1.0f) * tanX, sy = (1.0f - 2.0f * (float(y) + 0.5f) / kTerrainHeight) * tanY;
			Vector3 ray = dir + right * sx + camUp * sy;
			ray.Normalise();
			Vector3 ground(0.0f, 0.0f, 0.0f);
			const float *rgb = &pixels[(size_t(y) * kTerrainWidth + size_t(x)) * 4];
			if (!heights.IntersectRay(eye, ray, ground))
				continue;
			const float distance = (ground - eye).Magnitude();
			// The slope of the drawn facets: differences across one grid cell.
			const float cell = heights.GetExtentX() / float(heights.GetNumSamples()), half = cell / 2.0f;
			const float dx = heights.GetHeightAt(ground.x + half, ground.y) - heights.GetHeightAt(ground.x - half, ground.y);
			const float dy = heights.GetHeightAt(ground.x, ground.y + half) - heights.GetHeightAt(ground.x, ground.y - half);
			Vector3 normal(-dx, -dy, cell);
			normal.Normalise();
			const Hit hit{distance, normal, rgb, &groundOnly[(size_t(y) * kTerrainWidth + size_t(x)) * 4]};
			if (distance < 15000.0f)
				near.push_back(hit);
			else if (distance > 80000.0f)
				far.push_back(hit);
		}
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
			facing += Luminance(h.ground);
			facingCount++;
		}
		else if (aspect < -0.7f)
		{
			away += Luminance(h.ground);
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
		nearToHorizon += ColourDistance(h.rgb, horizon);
	for (const Hit &h : far)
		farToHorizon += ColourDistance(h.rgb, horizon);
	nearToHorizon /= double(near.size());
	farToHorizon /= double(far.size());
	EXPECT_LT(farToHorizon, 0.5 * nearToHorizon) << "relative distance to the horizon sky: far " << farToHorizon << ", near " << nearToHorizon;

	// The picture: exposed so that the horizon sky is a light grey, sRGB.
	const float exposure = 0.8f / std::max({horizon.x, horizon.y, horizon.z, 1e-6f});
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
	EXPECT_TRUE(test::WritePng("terrain-noon.png", kTerrainWidth, kTerrainHeight, png));

	loss.reset();
	inscatter.reset();
	fb.reset();
	renderer.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(TerrainDevice, test::kDrawing);
