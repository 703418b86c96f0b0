// The atmospherics renderer on the recording platform: the light-space frame,
// the purge of unused volumes, the small cubemap grids, which passes run and
// with what, the volume becoming valid, the amortization that follows and
// the frames left out while the volume holds what they would write.
#include "CrossPlatform/EffectFixtures.h"
#include "Sky/AtmosphericsMaths.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "support/RecordingRendererFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vanto;
using namespace vanto::test;
using crossplatform::int3;
using crossplatform::vec3;
using sky::AtmosphericsPerViewConstants;
using sky::AtmosphericsRenderer;

namespace
{
	std::string AtmosphericsEffect()
	{
		std::string text = "texture inscTexture 2d read 0\ntexture skylTexture 2d read 1\ntexture lossTexture 2d read 2\n"
						   "texture cloudTexture 3d read 3\ntexture cloudShadowTexture 2d read 4\ntexture godraysTexture 2d read 5\n"
						   "texture godraysVolume 3d read 6\ntexture targetVolume 3d read_write 1000\ntexture lossVolume 3d read_write 1001\n"
						   "texture targetTexture 2d read_write 1002\ntexture targetVolume_U8 3d read_write 1003\n{\n";
		text += TechniqueText("godrays_volume", "compute: a.spv(main),(c:(9,11,12),t:(4),u:(1002))");
		text += TechniqueText("godrays_accumulation", "compute: a.spv(main),(c:(9,11,12),t:(3,5),u:(1003))");
		text += TechniqueText("scattering_volume", "compute: a.spv(main),(c:(11,12),t:(0,1,2),u:(1000,1001))");
		text += TechniqueText("scattering_volume_godrays", "compute: a.spv(main),(c:(9,11,12),t:(0,1,2,6),u:(1000,1001))");
		return text + "}\n";
	}

	struct AtmosphericsRendererTest : RecordingRendererTest
	{
		void SetUp() override
		{
			UseEffect("atmospherics", AtmosphericsEffect());
			context.viewStruct.view_id = 3;
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 1500.0f);
			fades.RestoreDeviceObjects(&platform);
			for (crossplatform::Texture *t : {fades.lossTexture, fades.inscatterTexture, fades.skylightTexture})
				t->ensureTexture2DSizeAndFormat(&platform, 32, 16, crossplatform::PixelFormat::RGBA_16_FLOAT, true, true);
			cloudVolume.ensureTexture3DSizeAndFormat(&platform, 8, 8, 4, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			fades.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		// One frame of the given views.
		void Frame(int64_t frame, std::initializer_list<int> views, bool smallCubemap = false)
		{
			context.frameNumber = frame;
			renderer.PurgeUnusedScatteringVolumes(context);
			for (int v : views)
			{
				context.viewStruct.view_id = v;
				renderer.Render(context, smallCubemap, &fades, nullptr, nullptr, true);
			}
		}

		struct Dispatch
		{
			std::string technique;
			int groups[3];
			AtmosphericsPerViewConstants perView;
		};
		std::vector<Dispatch> Dispatches()
		{
			std::vector<Dispatch> out;
			for (const RecordedCall &c : platform.calls)
				if (c.kind == "DispatchCompute")
				{
					Dispatch d{renderer.GetEffect()->GetTechniqueName(c.state.currentTechnique), {c.args[0], c.args[1], c.args[2]}, {}};
					auto it = c.constantBuffers.find(AtmosphericsPerViewConstants::bindingIndex);
					if (it != c.constantBuffers.end() && it->second.size() >= sizeof(AtmosphericsPerViewConstants))
						std::memcpy(static_cast<void *>(&d.perView), it->second.data(), sizeof(AtmosphericsPerViewConstants));
					out.push_back(d);
				}
			platform.calls.clear();
			return out;
		}

		// Clouds from 1 to 3 km over 50 km, whose shadow is the cloud volume: god rays run.
		clouds::CloudShadowStruct CloudRecord(float cloudiness = 0.0f)
		{
			clouds::CloudShadowStruct record;
			record.cloudTexture = &cloudVolume;
			record.baseKm = 1.0f;
			record.topKm = 3.0f;
			record.shadowRangeMetres = 50000.0f;
			record.cloudiness = cloudiness;
			return record;
		}
		void SetCloudShadowFromTheVolume() { renderer.SetCloudShadow(CloudRecord()); }

		sky::LocalFadeTextures fades;
		AtmosphericsRenderer renderer{nullptr};
		RecordingTexture cloudVolume{"cloud volume"};
	};
}

TEST(AtmosphericsLightSpace, DepthExtentFollowsTheLightsHeight)
{
	clouds::CloudShadowStruct record;
	record.baseKm = 2.0f;
	record.topKm = 5.0f;
	record.shadowRangeMetres = 20000.0f;
	clouds::CloudShadowStruct flat = record;
	flat.topKm = flat.baseKm;
	clouds::CloudShadowStruct noRange = record;
	noRange.shadowRangeMetres = 0.0f;
	struct Case
	{
		const char *name;
		vec3 light;
		const clouds::CloudShadowStruct *record;
		float sine, range, depth;
	} cases[] = {
		// Overhead: L is the layer's thickness along the light, at least 1.
		{"overhead", vec3(0.0f, 0.0f, 1.0f), &record, 1.0f, 20000.0f, 3000.0f},
		{"overhead, no thickness", vec3(0.0f, 0.0f, 1.0f), &flat, 1.0f, 20000.0f, 1.0f},
		// On the horizon s counts as 0.01: 2a plus 100 times the thickness, capped at 50 km.
		{"horizon", vec3(1.0f, 0.0f, 0.0f), &record, 0.01f, 20000.0f, 50000.0f},
		{"horizon, thin", vec3(1.0f, 0.0f, 0.0f), &flat, 0.01f, 20000.0f, 2.0f * 20000.0f * std::sqrt(1.0f - 1e-4f)},
		{"just below", vec3(1.0f, 0.0f, -0.001f), &flat, -0.01f, 20000.0f, 2.0f * 20000.0f * std::sqrt(1.0f - 1e-4f)},
		// No shadow range: a is 1 metre.
		{"no range", vec3(0.6f, 0.0f, 0.8f), &noRange, 0.8f, 1.0f, 2.0f * 0.6f + 3000.0f / 0.8f},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const sky::LightSpace ls = AtmosphericsRenderer::MakeLightSpace(c.light, *c.record);
		EXPECT_FLOAT_EQ(ls.sine, c.sine);
		EXPECT_FLOAT_EQ(ls.rangeMetres, c.range);
		EXPECT_NEAR(ls.depthMetres, c.depth, 1e-3f * c.depth);
		// The third column is the light over L; M times its inverse is the identity.
		const vec3 z = c.light / length(c.light);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(ls.matrix.m[i * 4 + 2], (&z.x)[i] / ls.depthMetres, 1e-6f);
		for (int r = 0; r < 4; r++)
			for (int col = 0; col < 4; col++)
			{
				float sum = 0.0f;
				for (int k = 0; k < 4; k++)
					sum += ls.matrix.m[r * 4 + k] * ls.inverse.m[k * 4 + col];
				EXPECT_NEAR(sum, r == col ? 1.0f : 0.0f, 1e-4f);
			}
	}
}

TEST_F(AtmosphericsRendererTest, AVolumeUnusedForEightFramesIsDroppedOneAFrame)
{
	Frame(1, {3, 4, 5});
	ASSERT_EQ(renderer.GetNumScatteringVolumes(), 3);
	// View 3 keeps being drawn; 4 and 5 stop after frame 1, 5 comes back at frame 8.
	for (int64_t frame = 2; frame <= 8; frame++)
		Frame(frame, frame == 8 ? std::initializer_list<int>{3, 5} : std::initializer_list<int>{3});
	EXPECT_EQ(renderer.GetNumScatteringVolumes(), 3) << "seven frames unused keep a volume";
	Frame(9, {3});
	EXPECT_EQ(renderer.FindScatteringVolume(4), nullptr) << "the eighth drops it";
	EXPECT_NE(renderer.FindScatteringVolume(5), nullptr);
	Frame(10, {});
	Frame(11, {});
	EXPECT_NE(renderer.FindScatteringVolume(3), nullptr);
	// Only one a frame: after a burst of unused frames they go one by one.
	for (int64_t frame = 12; frame <= 20; frame++)
		Frame(frame, {});
	EXPECT_EQ(renderer.GetNumScatteringVolumes(), 0);
}

TEST_F(AtmosphericsRendererTest, WithoutACloudVolumeOnlyThePlainScatteringRuns)
{
	// A volume asked for before any update has run no god-ray pass.
	EXPECT_FALSE(renderer.GetScatteringVolume(3)->godrays);
	Frame(1, {3});
	const std::vector<Dispatch> d = Dispatches();
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].technique, "scattering_volume");
	// The full 128 x 64 grid, 16 x 16 columns a group.
	EXPECT_EQ(d[0].groups[0], 8);
	EXPECT_EQ(d[0].groups[1], 4);
	EXPECT_EQ(d[0].groups[2], 1);
	const sky::ScatteringVolume *v = renderer.FindScatteringVolume(3);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetWidth(), 128);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetDepth(), 32);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetFormat(), crossplatform::PixelFormat::R11G11B10_FLOAT);
	EXPECT_EQ(v->worldspaceLossTexture->GetLength(), 64);
}

TEST_F(AtmosphericsRendererTest, GodRaysRunWithACloudVolumeAndNotInSmallCubemaps)
{
	SetCloudShadowFromTheVolume();
	Frame(1, {3});
	std::vector<Dispatch> d = Dispatches();
	ASSERT_EQ(d.size(), 3u);
	EXPECT_EQ(d[0].technique, "godrays_volume");
	EXPECT_EQ(d[0].groups[0], 4);
	EXPECT_EQ(d[0].groups[1], 2);
	EXPECT_EQ(d[0].perView.godraysGridSize, int3(64, 32, 32));
	EXPECT_EQ(d[1].technique, "godrays_accumulation");
	EXPECT_EQ(d[1].groups[0], 4);
	EXPECT_EQ(d[1].groups[1], 2);
	EXPECT_EQ(d[2].technique, "scattering_volume_godrays");
	EXPECT_TRUE(renderer.FindScatteringVolume(3)->godrays);

	// A small cubemap: the small grids, made anew, and no god rays.
	Frame(2, {3}, true);
	d = Dispatches();
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].technique, "scattering_volume");
	EXPECT_EQ(d[0].groups[0], 2);
	EXPECT_EQ(d[0].groups[1], 1);
	EXPECT_EQ(d[0].perView.scatteringGridSize, crossplatform::uint3(32, 8, 8));
	const sky::ScatteringVolume *v = renderer.FindScatteringVolume(3);
	EXPECT_FALSE(v->godrays);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetWidth(), 32);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetLength(), 8);
	EXPECT_EQ(v->worldspaceInscatterTexture->GetDepth(), 8);
	EXPECT_EQ(v->tempTexture->GetWidth(), 16);
	EXPECT_EQ(v->tempTexture->GetLength(), 8);
	// Back to the normal view: the normal grid again.
	Frame(3, {3});
	EXPECT_EQ(v->worldspaceInscatterTexture->GetWidth(), 128);
	EXPECT_EQ(Dispatches().back().technique, "scattering_volume_godrays");
}

TEST_F(AtmosphericsRendererTest, ACompleteVolumeIsValidAndItsUpdateSpreadsOverFramesWhileNothingMoves)
{
	Frame(1, {3});
	sky::ScatteringVolume *v = renderer.GetScatteringVolume(3);
	EXPECT_TRUE(v->valid);
	// Without amortization every frame updates the whole volume.
	v->amortize = false;
	Frame(2, {3});
	std::vector<Dispatch> d = Dispatches();
	EXPECT_EQ(d.back().groups[0], 8);

	v->amortize = true;
	// The camera's height moves: a change of 1 or more keeps the factor at 1.
	context.viewStruct.cam_pos.z = 2500.0f;
	Frame(3, {3});
	d = Dispatches();
	EXPECT_EQ(d.back().groups[0], 8);
	EXPECT_EQ(d.back().perView.amortizationScale, crossplatform::uint3(1, 1, 1));
	// Nothing moves: factor 4, a 3 x 2 grid, each frame one cell of it.
	std::vector<crossplatform::uint3> offsets;
	for (int64_t frame = 4; frame < 10; frame++)
	{
		Frame(frame, {3});
		d = Dispatches();
		ASSERT_EQ(d.size(), 1u);
		EXPECT_EQ(d[0].groups[0], 3); // 128 / 3 columns, 16 a group
		EXPECT_EQ(d[0].groups[1], 2); // 64 / 2
		EXPECT_EQ(d[0].perView.amortizationScale, crossplatform::uint3(3, 2, 1));
		offsets.push_back(d[0].perView.amortizationOffset);
	}
	// Six frames visit the six cells.
	for (size_t i = 0; i < offsets.size(); i++)
		for (size_t j = i + 1; j < offsets.size(); j++)
			EXPECT_FALSE(offsets[i] == offsets[j]) << i << " " << j;
	// A volume made anew is not valid: its first update is whole again.
	renderer.RestoreDeviceObjects(&platform);
	Frame(10, {3});
	d = Dispatches();
	EXPECT_EQ(d.back().groups[0], 8);
}

TEST_F(AtmosphericsRendererTest, TheCameraHeightsRoundingDoesNotLowerTheAmortization)
{
	// A turning view's camera height comes back from its matrix a float ulp
	// up or down; that is no movement, so the 3 x 2 spread stays. A real
	// change of a tenth of the way to a whole fill (10 m) still lowers it.
	struct Case
	{
		float height;
		crossplatform::uint3 scale;
	};
	const float h = 2000.0f, ulp = std::nextafter(h, 3000.0f);
	const Case cases[] = {{h, {3, 2, 1}}, {ulp, {3, 2, 1}}, {h, {3, 2, 1}}, {h + 10.0f, {2, 2, 1}}, {h + 10.0f, {3, 2, 1}}};
	context.viewStruct.cam_pos.z = h;
	for (int64_t frame = 1; frame <= 4; frame++)
		Frame(frame, {3});
	Dispatches();
	int64_t frame = 5;
	for (const Case &c : cases)
	{
		context.viewStruct.cam_pos.z = c.height;
		Frame(frame, {3});
		const std::vector<Dispatch> d = Dispatches();
		ASSERT_EQ(d.size(), 1u);
		EXPECT_EQ(d[0].perView.amortizationScale, c.scale) << "frame " << frame << " height " << c.height;
		frame++;
	}
}

TEST_F(AtmosphericsRendererTest, WithGodRaysTheUpdateSpreadsWhileTheCloudsStayAndSwitchingThemOffFillsItWholeOnce)
{
	clouds::CloudShadowStruct record = CloudRecord(0.5f);
	const crossplatform::uint3 whole(1, 1, 1), spread(3, 2, 1);
	// Per frame: the layer's corner (km) and cloudiness, and whether the
	// frame fills the volume whole. A still layer spreads the god-ray map and
	// the volume over frames after its first three; a drift of a tenth of a
	// km or a cloudiness change of 0.02 fills both whole for three frames.
	struct Step
	{
		vec3 originKm;
		float cloudiness;
		bool whole;
	};
	const vec3 still(0.0f, 0.0f, 1.0f), drifted(0.1f, 0.0f, 1.0f);
	const Step steps[] = {
		{still, 0.5f, true},	{still, 0.5f, true},	{still, 0.5f, true},   {still, 0.5f, false},  {still, 0.5f, false},
		{drifted, 0.5f, true},	{drifted, 0.5f, true},	{drifted, 0.5f, true}, {drifted, 0.5f, false}, {drifted, 0.53f, true},
		{drifted, 0.53f, true}, {drifted, 0.53f, true}, {drifted, 0.53f, false},
	};
	int64_t frame = 1;
	for (const Step &step : steps)
	{
		record.origin = step.originKm;
		record.cloudiness = step.cloudiness;
		renderer.SetCloudShadow(record);
		Frame(frame, {3});
		const std::vector<Dispatch> d = Dispatches();
		ASSERT_EQ(d.size(), 3u) << frame;
		EXPECT_EQ(d[0].technique, "godrays_volume");
		EXPECT_EQ(d[0].groups[0], step.whole ? 4 : 2) << frame; // 64 columns, or 64 / 3, 16 a group
		EXPECT_EQ(d[2].technique, "scattering_volume_godrays");
		EXPECT_EQ(d[2].perView.amortizationScale, step.whole ? whole : spread) << frame;
		frame++;
	}
	// The texels of the earlier frames hold the clouds' shadow: the first
	// frame without god rays replaces all of them, the next is amortized.
	for (const bool first : {true, false})
	{
		context.frameNumber = frame++;
		renderer.Render(context, false, &fades, nullptr, nullptr, false);
		const std::vector<Dispatch> d = Dispatches();
		ASSERT_EQ(d.size(), 1u);
		EXPECT_EQ(d[0].technique, "scattering_volume");
		EXPECT_EQ(d[0].perView.amortizationScale, first ? whole : spread);
	}
}

TEST_F(AtmosphericsRendererTest, NothingRunsWithoutFadesOrTechniques)
{
	sky::LocalFadeTextures unsized;
	unsized.RestoreDeviceObjects(&platform);
	renderer.Render(context, false, &unsized, nullptr, nullptr, true);
	renderer.Render(context, false, nullptr, nullptr, nullptr, true);
	EXPECT_TRUE(Dispatches().empty());
	EXPECT_EQ(renderer.GetNumScatteringVolumes(), 0);

	folder.WriteRaw("atmospherics.ekto", "texture inscTexture 2d read 0\n{\n}\n");
	renderer.RecompileShaders();
	Frame(1, {3});
	EXPECT_TRUE(Dispatches().empty());
}

TEST(AtmosphericsMaths, VolumeCoordinatesMeetTheTexelsTheyName)
{
	const int3 g(64, 33, 32);
	const float maxKm = 300.0f;
	for (int i : {0, 17, 63})
		for (int j : {0, 16, 32})
			for (int k : {0, 5, 31})
			{
				const vec3 d = sky::ScatteringVolumeDirection(i, j, g);
				EXPECT_NEAR(length(d), 1.0f, 1e-5f);
				const vec3 uvw = sky::ScatteringVolumeTexCoord(d, sky::ScatteringVolumeDistanceKm(k, g.z, maxKm), maxKm, g);
				// The texel's centre: (i + 0.5) / n along each axis.
				if (j != 0 && j != g.y - 1) // at the poles the azimuth is undefined
				{
					EXPECT_NEAR(uvw.x * float(g.x) - 0.5f, float(i), 2e-3f);
				}
				EXPECT_NEAR(uvw.y * float(g.y) - 0.5f, float(j), 2e-3f);
				EXPECT_NEAR(uvw.z * float(g.z) - 0.5f, float(k), 2e-3f);
			}
}

TEST(AtmosphericsMaths, EarthShadowFallsBehindThePlanetOnly)
{
	const float R = 6378.0f;
	const vec3 sunSetting(0.0f, 1.0f, -0.05f);
	const vec3 light = sunSetting / length(sunSetting);
	// Up high, the sun just below the camera's horizon still shines; far
	// from it on the ground, away from the sun, it does not.
	EXPECT_EQ(sky::EarthShadowVisibility(vec3(0.0f, 0.0f, 50.0f), 0.0f, light, R), 1.0f);
	EXPECT_EQ(sky::EarthShadowVisibility(vec3(0.0f, -100.0f, 0.0f), 0.0f, light, R), 0.0f);
	EXPECT_EQ(sky::EarthShadowVisibility(vec3(0.0f, 0.0f, 0.0f), 1.0f, vec3(0.0f, 0.0f, 1.0f), R), 1.0f);
}

TEST_F(AtmosphericsRendererTest, AVolumeThatHoldsWhatAnUpdateWouldWriteIsUpdatedOneFrameInEightUntilAnInputMoves)
{
	clouds::CloudShadowStruct record = CloudRecord(0.5f);
	record.volumeVersion = 0;
	renderer.SetCloudShadow(record);
	int64_t frame = 1;
	// Whether the frame ran the passes; either way the volume is the frame's.
	auto updated = [&]() {
		Frame(frame, {3});
		EXPECT_EQ(renderer.FindScatteringVolume(3)->filledFrame, frame);
		frame++;
		return !Dispatches().empty();
	};
	// Three whole frames, then the six cells of the 3 x 2 spread: the tenth leaves it out.
	for (int i = 0; i < 9; i++)
		EXPECT_TRUE(updated()) << frame;
	EXPECT_FALSE(updated());
	EXPECT_TRUE(renderer.FindScatteringVolume(3)->steadyUpdates.IsSettled());
	// A turning view's camera, a float step off, is no movement: one frame in eight runs.
	int runs = 0;
	for (int i = 0; i < 16; i++)
	{
		context.viewStruct.cam_pos.z = i % 2 ? std::nextafter(1500.0f, 2000.0f) : 1500.0f;
		runs += updated() ? 1 : 0;
	}
	EXPECT_EQ(runs, 2);

	// Each input moved: the next frame runs, and so do those after it until every cell is filled again.
	struct Case
	{
		const char *name;
		std::function<void()> move;
	};
	const Case cases[] = {
		{"the fades drawn anew", [&] { fades.version++; }},
		{"the cloud volume written", [&] { record.volumeVersion++; }},
		{"a cloud volume no version follows", [&] { record.volumeVersion = -1; }},
		{"the cloudiness by 1e-4", [&] { record.cloudiness += 1e-4f; }},
		{"the camera by 10 cm", [&] { context.viewStruct.cam_pos.x += 0.1f; }},
		{"the air's reach", [&] { renderer.SetMaxDistanceKm(299.0f); }},
		{"the god-ray grid", [&] { renderer.godraysGridSize = int3(32, 32, 32); }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		record.volumeVersion = std::max(record.volumeVersion, 0);
		renderer.SetCloudShadow(record);
		for (int i = 0; i < 12 && updated(); i++)
		{
		}
		ASSERT_TRUE(renderer.FindScatteringVolume(3)->steadyUpdates.IsSettled());
		c.move();
		renderer.SetCloudShadow(record);
		for (int i = 0; i < 3; i++)
			EXPECT_TRUE(updated()) << i;
		EXPECT_FALSE(renderer.FindScatteringVolume(3)->steadyUpdates.IsSettled());
	}
	// A volume made anew (or recompiled shaders) starts over.
	updated();
	renderer.RecompileShaders();
	EXPECT_TRUE(updated());
}
