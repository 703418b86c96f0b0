// The atmospherics renderer on lavapipe: a view's scattering volume holds the
// sky model's loss and inscatter (through the phase functions, plus the
// skylight) at each texel's distance and direction; with god rays under a
// cloud layer over half the sky the inscatter through the shadowed half is
// lower, the more so the lower the sun, and matches the CPU twin of the
// god-ray passes. PNGs of the volumes are written beside the test program.
#include "PackedTexels.h"
#include "HalfCloudLayer.h"
#include "RendererDeviceFixture.h"
#include "ScatteringVolumeTwin.h"

#include "Sky/AtmosphericsMaths.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "support/Pi.h"
#include "support/ProgramSkyShelf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::int3;
using crossplatform::vec3;
using sky::float4;

namespace
{
	constexpr int kDistances = 32, kElevations = 16, kAltitudes = 4;
	constexpr int kView = 5;
	using vanto::test::kDegrees;
	const int3 kGrid(64, 33, 32);

	// The god-ray cases' cloud is thin: an optical depth of 0.12 straight up
	// (of which the droplets' forward peak leaves a quarter to shade the beam).
	constexpr float kExtinctionPerMetre = 0.12f / ((test::HalfCloudLayer::kTopKm - test::HalfCloudLayer::kBaseKm) * 1000.0f);

	class AtmosphericsDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			keyframer.ShareMultipleScattering(test::ProgramSkyShelf());
			keyframer.SetNumAltitudes(kAltitudes);
			keyframer.SetTime(0.3456f);
			SetSun(90.0f, 30.0f);
			context.viewStruct.view_id = kView;
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, cameraAltitudeKm * 1000.0f);
			sky.RestoreDeviceObjects(&platform);
			atmospherics.scatteringGridSize = kGrid;
			atmospherics.godraysGridSize = int3(64, 64, 16);
			atmospherics.RestoreDeviceObjects(&platform);
			atmospherics.SetSkyKeyframer(&keyframer);
			atmospherics.SetMaxDistanceKm(keyframer.GetMaxDistanceKm());
		}
		void TearDown() override
		{
			atmospherics.InvalidateDeviceObjects();
			sky.InvalidateDeviceObjects();
			layer.Invalidate();
			RendererDeviceTest::TearDown();
		}

		void SetSun(float azimuthDegrees, float elevationDegrees)
		{
			errno = 0;
			keyframer.OverrideSunDirection(azimuthDegrees * kDegrees, elevationDegrees * kDegrees);
			keyframer.Reset();
			keyframer.Update();
			keyframer.FinishTables();
			keyframer.Update();
		}

		// One frame: the sky's tables and fades, then the view's volume.
		void Frame(bool godrays, bool makeCloudLayer = false)
		{
			device.Begin();
			if (makeCloudLayer)
			{
				layer.Make(platform, context, keyframer.GetDirectionToSun(), kExtinctionPerMetre);
				atmospherics.SetCloudShadow(layer.record);
			}
			context.frameNumber++;
			sky.PreRenderUpdate(context);
			ASSERT_TRUE(sky.Render2DFades(context, 128, 129));
			atmospherics.PurgeUnusedScatteringVolumes(context);
			atmospherics.Render(context, false, sky.GetFadeTextures(kView), nullptr, nullptr, godrays);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		sky::SampledTexture3D ReadVolume(crossplatform::Texture *t, bool r11g11b10)
		{
			sky::SampledTexture3D out;
			out.width = t->GetWidth();
			out.height = t->GetLength();
			out.depth = t->GetDepth();
			out.texels = test::DecodePackedTexels(device.ReadTexture(t), r11g11b10);
			return out;
		}

		vec3 ModelRadiance(const vec3 &direction, float distanceKm) { return test::ModelAirRadiance(keyframer, cameraAltitudeKm, direction, distanceKm); }

		float cameraAltitudeKm = 1.2f;
		int errnoCleared = (errno = 0); // left by the device's creation; the sky model reports it
		sky::SkyKeyframer keyframer{nullptr, nullptr, kElevations, kDistances, 300.0f};
		sky::BaseSkyRenderer sky{&keyframer, nullptr};
		sky::AtmosphericsRenderer atmospherics{nullptr};
		test::HalfCloudLayer layer;
	};

	// The worst relative error over channels, beyond the format's own step
	// (relative), counting differences below floor as none.
	struct WorstError
	{
		float worst = 0.0f;
		std::string where;
		void Add(const float *gpu, const float *cpu, const float step[3], float floor, const std::string &at)
		{
			for (int c = 0; c < 3; c++)
			{
				const float d = std::fabs(gpu[c] - cpu[c]);
				const float e = d <= floor ? 0.0f : std::max(0.0f, d / std::max(std::fabs(cpu[c]), floor) - step[c]);
				if (!(e <= worst))
				{
					worst = std::isfinite(e) ? e : 1e30f;
					where = at + " channel " + std::to_string(c) + ": gpu " + std::to_string(gpu[c]) + " cpu " + std::to_string(cpu[c]);
				}
			}
		}
	};

	// A picture of slice k (azimuth from north across, elevation from the
	// zenith down), each texel 4 x 4 pixels, scaled to its brightest texel.
	void WriteSlice(const std::string &name, const sky::SampledTexture3D &v, int k)
	{
		constexpr int kZoom = 4;
		auto texel = [&](int i, int j) -> const float4 & { return v.texels[size_t((k * v.height + j) * v.width + i)]; };
		float largest = 1e-30f;
		for (int j = 0; j < v.height; j++)
			for (int i = 0; i < v.width; i++)
				largest = std::max({largest, texel(i, j).x, texel(i, j).y, texel(i, j).z});
		std::vector<unsigned char> rgba;
		for (int y = 0; y < v.height * kZoom; y++)
			for (int x = 0; x < v.width * kZoom; x++)
			{
				const float4 &t = texel(x / kZoom, y / kZoom);
				for (float c : {t.x, t.y, t.z})
					rgba.push_back((unsigned char)(255.0f * std::sqrt(std::clamp(c / largest, 0.0f, 1.0f))));
				rgba.push_back(255);
			}
		test::WritePng(name, v.width * kZoom, v.height * kZoom, rgba);
	}
}

TEST_P(AtmosphericsDevice, TheVolumeHoldsTheSkyModelsLossAndInscatter)
{
	ASSERT_NO_FATAL_FAILURE(Frame(false));
	const sky::ScatteringVolume *volume = atmospherics.FindScatteringVolume(kView);
	ASSERT_NE(volume, nullptr);
	EXPECT_TRUE(volume->valid);
	const sky::SampledTexture3D insc = ReadVolume(volume->worldspaceInscatterTexture, true);
	const sky::SampledTexture3D loss = ReadVolume(volume->worldspaceLossTexture, false);
	ASSERT_EQ(insc.texels.size(), size_t(kGrid.x * kGrid.y * kGrid.z));

	// Every texel against the model at its own distance and direction. The
	// inscatter volume's 11- and 10-bit floats round within a 64th and a
	// 32nd; the loss is 16-bit float.
	const float maxKm = keyframer.GetMaxDistanceKm();
	float largest = 0.0f;
	for (const float4 &t : insc.texels)
		largest = std::max({largest, t.x, t.y, t.z});
	ASSERT_GT(largest, 0.0f);
	const float packedStep[3] = {1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 32.0f}, halfStep[3] = {1.0f / 1024.0f, 1.0f / 1024.0f, 1.0f / 1024.0f};
	WorstError inscError, lossError;
	for (int k = 1; k < kGrid.z; k += 3)
		for (int j = 0; j < kGrid.y; j += 2)
			for (int i = 0; i < kGrid.x; i += 7)
			{
				const vec3 direction = sky::ScatteringVolumeDirection(i, j, kGrid);
				const float d = sky::ScatteringVolumeDistanceKm(k, kGrid.z, maxKm);
				const size_t n = size_t((k * kGrid.y + j) * kGrid.x + i);
				const vec3 model = ModelRadiance(direction, d);
				const float4 modelLoss = keyframer.LookupLoss(cameraAltitudeKm, std::asin(direction.z), d);
				const std::string at = "i " + std::to_string(i) + " j " + std::to_string(j) + " k " + std::to_string(k);
				inscError.Add(&insc.texels[n].x, &model.x, packedStep, 1e-3f * largest, at);
				lossError.Add(&loss.texels[n].x, &modelLoss.x, halfStep, 1e-2f, at);
			}
	std::cout << "scattering volume: worst inscatter error " << inscError.worst << " at " << inscError.where << "; loss " << lossError.worst
			  << " at " << lossError.where << std::endl;
	EXPECT_LE(inscError.worst, 0.03f) << inscError.where;
	EXPECT_LE(lossError.worst, 0.03f) << lossError.where;

	// Sampled as a reader samples it: 10 km along a horizontal ray, each way round.
	for (float azimuth : {0.0f, 1.3f, 3.5f})
	{
		const vec3 direction(std::sin(azimuth), std::cos(azimuth), 0.0f);
		const vec3 uvw = sky::ScatteringVolumeTexCoord(direction, 10.0f, maxKm, kGrid);
		const float4 gpuInsc = insc.Sample(uvw.x, uvw.y, uvw.z, true), gpuLoss = loss.Sample(uvw.x, uvw.y, uvw.z, true);
		const vec3 model = ModelRadiance(direction, 10.0f);
		const float4 modelLoss = keyframer.LookupLoss(cameraAltitudeKm, 0.0f, 10.0f);
		const float none[3] = {0.0f, 0.0f, 0.0f};
		WorstError at10km, loss10km;
		at10km.Add(&gpuInsc.x, &model.x, none, 0.0f, "inscatter");
		loss10km.Add(&gpuLoss.x, &modelLoss.x, none, 0.0f, "loss");
		std::cout << "10 km horizontal at azimuth " << azimuth << ": inscatter " << gpuInsc.y << " (model " << model.y << "), loss " << gpuLoss.y
				  << " (model " << modelLoss.y << ")" << std::endl;
		EXPECT_LE(at10km.worst, 0.03f) << at10km.where;
		EXPECT_LE(loss10km.worst, 0.03f) << loss10km.where;
	}
	WriteSlice("atmospherics-inscatter-far.png", insc, kGrid.z - 1);
	WriteSlice("atmospherics-loss-far.png", loss, kGrid.z - 1);
}

TEST_P(AtmosphericsDevice, GodRaysDarkenTheShadowedHalfLessAsTheSunRises)
{
	// The camera just below the cloud base; horizontal rays south run under
	// the cloud, rays north under clear sky. The sun stands in the east, so
	// both see it at the same angle.
	cameraAltitudeKm = test::HalfCloudLayer::kBaseKm - 0.1f;
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, cameraAltitudeKm * 1000.0f);
	const int horizon = kGrid.y / 2, north = 0, south = kGrid.x / 2;
	const int k20 = int(std::lround(std::sqrt(20.0f / keyframer.GetMaxDistanceKm()) * float(kGrid.z - 1)));
	float lastShade = 2.0f;
	const float elevations[4] = {4.0f, 12.0f, 35.0f, 80.0f};
	for (float elevation : elevations)
	{
		SCOPED_TRACE(elevation);
		SetSun(90.0f, elevation);
		ASSERT_NO_FATAL_FAILURE(Frame(true, true));
		const sky::ScatteringVolume *volume = atmospherics.FindScatteringVolume(kView);
		ASSERT_TRUE(volume && volume->godrays);
		const sky::SampledTexture3D insc = ReadVolume(volume->worldspaceInscatterTexture, true);
		auto at = [&](int i, int k) { return insc.texels[size_t((k * kGrid.y + horizon) * kGrid.x + i)]; };
		// The shade: how much of the lit half's inscatter the shadowed half keeps at 20 km.
		const float lit = at(north, k20).y, shaded = at(south, k20).y;
		const float shade = shaded / lit;
		std::cout << "sun at " << elevation << " degrees: inscatter at 20 km north " << lit << ", south " << shaded << ", ratio " << shade << std::endl;
		// A high sun's thin shade is made up by the light the cloud scatters
		// down diffusely, more of which reaches these level rays than of the
		// beam, whose phase functions are near their least across it.
		if (elevation < 30.0f)
		{
			EXPECT_LT(shaded, lit);
		}
		else
		{
			EXPECT_NEAR(shade, 1.0f, 0.05f);
		}
		if (lastShade < 2.0f)
		{
			EXPECT_GT(shade, lastShade) << "the shadow must weaken as the sun rises";
		}
		lastShade = shade;

		// The GPU against the CPU twin of the god-ray passes, along both rays.
		const sky::AtmosphericsUniforms &u = atmospherics.GetUniforms();
		const sky::GodraysInputs in = layer.TwinInputs(u, context.viewStruct.cam_pos);
		const sky::SampledTexture3D godrays = test::TwinGodraysVolume(atmospherics.godraysGridSize, in);
		for (int i : {north, south})
		{
			const vec3 direction = sky::ScatteringVolumeDirection(i, horizon, kGrid);
			const std::vector<vec3> twin = test::TwinGodraysColumn(keyframer, cameraAltitudeKm, direction, kGrid.z, godrays, in, u);
			const float step[3] = {1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 32.0f};
			WorstError e;
			for (int k = 1; k < kGrid.z; k++)
			{
				const float4 gpu = at(i, k);
				e.Add(&gpu.x, &twin[size_t(k)].x, step, 0.01f * lit, "k " + std::to_string(k));
			}
			std::cout << (i == north ? "north" : "south") << " ray against the CPU twin: worst error " << e.worst << " at " << e.where << std::endl;
			EXPECT_LE(e.worst, 0.03f) << e.where;
		}
		if (elevation == elevations[0])
			WriteSlice("atmospherics-godrays-low-sun.png", insc, k20);
	}
	// High above, the thin cloud hardly shades the air below it.
	EXPECT_GT(lastShade, 0.95f);
}

VANTO_DEVICE_SUITE(AtmosphericsDevice, test::kDrawing);
