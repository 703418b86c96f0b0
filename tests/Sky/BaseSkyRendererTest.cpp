// The sky renderer on the recording platform: the ring of table slots and
// what the fades bind, the fades' sizes and clears, the light table's
// dispatch, the purge of unused fades, the moon and planets, the colour
// table, the illumination buffer and the lighting queries.
#include "CrossPlatform/EffectFixtures.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/Celestial.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"
#include "support/RecordingRenderPlatform.h"
#include "support/ReversedView.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using namespace vanto;
using namespace vanto::test;
using crossplatform::vec3;
using crossplatform::vec4;
using sky::BaseSkyRenderer;
using sky::LightingQueryResult;
using sky::SkyConstants;
using sky::SkyKeyframer;

namespace
{
	constexpr int kDistances = 128, kElevations = 64;

	// Clears are recorded by texture; the colour table's inscatter texture
	// reads back texel i as (i, 0, 0, 0).
	class SkyRecordingPlatform : public RecordingRenderPlatform
	{
	public:
		class NumberedTexture : public RecordingTexture
		{
		public:
			using RecordingTexture::RecordingTexture;
			void copyToMemory(crossplatform::DeviceContext &, void *target, int first, int count) override
			{
				auto *out = static_cast<sky::float4 *>(target);
				for (int i = 0; i < count; i++)
					out[i] = sky::float4(float(first + i), 0.0f, 0.0f, 0.0f);
			}
		};

		void ClearTexture(crossplatform::DeviceContext &, crossplatform::Texture *t, vec4 colour) override
		{
			cleared.push_back({t, colour});
		}
		// A structured buffer whose read-back starts out as records that look
		// valid (valid 1, pos.w 1), as memory no copy has reached may.
		class GarbageBuffer : public RecordingPlatformStructuredBuffer
		{
		public:
			void RestoreDeviceObjects(crossplatform::RenderPlatform *r, int count, int unit, bool comp, bool cpuRead, void *init) override
			{
				RecordingPlatformStructuredBuffer::RestoreDeviceObjects(r, count, unit, comp, cpuRead, init);
				if (unit != int(sizeof(LightingQueryResult)) || count <= 0)
					return;
				std::vector<LightingQueryResult> garbage(static_cast<size_t>(count));
				for (LightingQueryResult &g : garbage)
				{
					g.pos.w = 1.0f;
					g.valid = 1;
				}
				readBack.assign(reinterpret_cast<const uint8_t *>(garbage.data()),
								reinterpret_cast<const uint8_t *>(garbage.data() + garbage.size()));
			}
		};
		crossplatform::PlatformStructuredBuffer *CreatePlatformStructuredBuffer() override
		{
			if (newReadBacksHoldGarbage)
				return new GarbageBuffer;
			return RecordingRenderPlatform::CreatePlatformStructuredBuffer();
		}
		bool newReadBacksHoldGarbage = false;
		// Occlusion queries answer this many samples.
		class CountingQuery : public RecordingQuery
		{
		public:
			CountingQuery(crossplatform::QueryType t, const uint64_t &n) : RecordingQuery(t), samples(n) {}
			bool GetData(crossplatform::DeviceContext &, void *data, size_t size) override
			{
				if (!data || size < sizeof(samples))
					return false;
				std::memcpy(data, &samples, sizeof(samples));
				return true;
			}
			const uint64_t &samples;
		};
		crossplatform::Query *CreateQuery(crossplatform::QueryType type) override { return new CountingQuery(type, querySamples); }
		uint64_t querySamples = 0;
		crossplatform::Texture *CreateTexture(const char *name) override
		{
			if (name && std::string(name) == "insc_table")
				return new NumberedTexture(name);
			return RecordingRenderPlatform::CreateTexture(name);
		}
		struct Clear
		{
			crossplatform::Texture *texture;
			vec4 colour;
		};
		std::vector<Clear> cleared;
	};

	std::string SkyEffect()
	{
		std::string text = "texture fadeTexture1 3d read 0\ntexture fadeTexture2 3d read 1\ntexture sourceTexture 3d read 2\n"
						   "texture lightTable2DTexture 2d read 3\ntexture inscTexture 2d read 4\n"
						   "texture lightingQueryInputs StructuredBuffer read 9\ntexture targetTexture 2d read_write 1000\n"
						   "texture lightingQueryResults RWStructuredBuffer read_write 1001\ntexture depthTexture 2d read 5\n"
						   "texture depthTextureMS 2dms read 6\ntexture lossTexture 2d read 7\ntexture backgroundTexture 2d read 8\n"
						   "texture flareTexture 2d read 10\ntexture starsSB StructuredBuffer read 11\ntexture cloudShadowTexture 2d read 12\n{\n";
		const std::string quad = "vertex: sky.spv(main)\n\t\t\tpixel: sky.spv(main),(c:(7,9,10),t:(0,1,2,3,4))";
		for (const char *t : {"fade_3d_to_2d", "illumination_buffer", "colour_technique", "show_illumination_buffer", "show_cross_section",
							  "show_light_table", "show_2d_light_table"})
			text += TechniqueText(t, quad.c_str());
		// The celestial techniques, a pass per depth handling.
		const std::string celestial = "vertex: sky.spv(main)\n\t\t\tpixel: sky.spv(main),(c:(10),t:(5,6,7,8,10,11))";
		for (const char *t : {"sun", "sun_msaa", "planet", "planet_msaa", "planet_untextured", "flare", "stars", "stars_msaa", "ground",
							  "ground_unshadowed", "ground_from_fade", "ground_from_fade_unshadowed"})
		{
			text += std::string("\ttechnique ") + t + "\n\t{\n";
			for (const char *pass : {"reverse_depth", "forward_depth", "depth_test"})
				text += std::string("\t\tpass ") + pass + "\n\t\t{\n\t\t\t" + celestial + "\n\t\t}\n";
			text += "\t}\n";
		}
		text += TechniqueText("sun_query", celestial.c_str());
		text += TechniqueText("interp_light_table", "compute: sky.spv(main),(c:(10),t:(2),u:(1000))");
		text += TechniqueText("lighting_queries", "compute: sky.spv(main),(c:(10),t:(3,9),u:(1001))");
		return text + "}\n";
	}

	std::string GpuSkyEffect(bool withLightTable = true)
	{
		std::string text = "texture density_texture 2d read 0\ntexture optical_depth_texture 2d read 1\n"
						   "texture multiple_scattering_texture 3d read 2\ntexture targetTexture 3d read_write 1000\n{\n";
		for (const char *t : {"gpu_loss_compute", "gpu_insc_compute", "gpu_skyl_compute", "gpu_light_table_compute",
							  "gpu_multiple_scattering_compute"})
			if (withLightTable || std::string(t) != "gpu_light_table_compute")
				text += TechniqueText(t, "compute: gs.spv(main),(c:(8),t:(0,1,2),u:(1000))");
		return text + "}\n";
	}

	struct BaseSkyRendererTest : ::testing::Test
	{
		void SetUp() override
		{
			folder.WriteRaw("sky.ekto", SkyEffect());
			folder.WriteRaw("vanto_gpu_sky.ekto", GpuSkyEffect());
			folder.Use(platform);
			context.renderPlatform = &platform;
			context.viewStruct.view_id = 3;
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 1500.0f);
			keyframer.SetNumAltitudes(4);
			keyframer.SetTime(0.055f);
			keyframer.Update();
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override { renderer.InvalidateDeviceObjects(); }

		// One frame: the renderer's update, then the fades of the given views.
		void Frame(int64_t frame, std::initializer_list<int> views = {})
		{
			context.frameNumber = frame;
			renderer.PreRenderUpdate(context);
			for (int v : views)
			{
				context.viewStruct.view_id = v;
				renderer.Render2DFades(context, 0, 0);
			}
		}


		// The draws into one of the view's fade textures.
		std::vector<const RecordedCall *> FadeDraws(int view)
		{
			std::vector<const RecordedCall *> out;
			sky::LocalFadeTextures *f = renderer.GetFadeTextures(view);
			for (const RecordedCall *c : platform.CallsOf("DrawQuad"))
			{
				crossplatform::Texture *t = c->targets.textureTargets[0].texture;
				if (t && (t == f->lossTexture || t == f->inscatterTexture || t == f->skylightTexture))
					out.push_back(c);
			}
			return out;
		}

		// Lets the tests reach the query buffers.
		struct TestRenderer : BaseSkyRenderer
		{
			using BaseSkyRenderer::BaseSkyRenderer;
			crossplatform::StructuredBuffer<LightingQueryResult> &Results() { return lightingQueryResults; }
			crossplatform::StructuredBuffer<vec4> &Inputs() { return lightingQueryInputs; }
		};

		EffectFolder folder;
		int errnoCleared = (errno = 0); // left by the folder's creation; the sky model reports it
		SkyRecordingPlatform platform;
		crossplatform::DeviceContext context;
		SkyKeyframer keyframer{nullptr, SkyKeyframer::NoAtmosphere(), kElevations, kDistances, 300.0f};
		TestRenderer renderer{&keyframer, nullptr};
	};
}

TEST_F(BaseSkyRendererTest, FadesBindTheCurrentAndNextRingSlotsAsTheSubdivisionsAdvance)
{
	ASSERT_EQ(keyframer.GetSubdivisionNumber(), 5);
	const int expectedCycle[3] = {2, 0, 1};
	for (int step = 0; step < 3; step++)
	{
		SCOPED_TRACE(step);
		keyframer.SetTime(0.055f + 0.01f * float(step));
		keyframer.Update();
		ASSERT_EQ(keyframer.GetSubdivisionNumber(), 5 + step);
		platform.calls.clear();
		Frame(10 + step, {3});
		EXPECT_EQ(renderer.GetCycle(), expectedCycle[step]);
		const std::vector<const RecordedCall *> draws = FadeDraws(3);
		ASSERT_EQ(draws.size(), 3u);
		const int c = expectedCycle[step], n = (c + 1) % 3;
		crossplatform::Texture *first[3] = {renderer.GetLossTexture(c), renderer.GetInscatterTexture(c), renderer.GetSkylightTexture(c)};
		crossplatform::Texture *second[3] = {renderer.GetLossTexture(n), renderer.GetInscatterTexture(n), renderer.GetSkylightTexture(n)};
		for (int t = 0; t < 3; t++)
		{
			EXPECT_EQ(TextureAt(*draws[t], 0), first[t]) << "table " << t;
			EXPECT_EQ(TextureAt(*draws[t], 1), second[t]) << "table " << t;
			const SkyConstants k = RecordedConstants<SkyConstants>(*draws[t]);
			EXPECT_EQ(k.cycled, c);
			EXPECT_FLOAT_EQ(k.altitudeTexCoord, keyframer.GetAltitudeTexCoord(1.5f));
			EXPECT_FLOAT_EQ(k.interpolation, keyframer.GetSubdivisionAtTime(keyframer.GetTime()).interpolation);
		}
	}
}

TEST_F(BaseSkyRendererTest, FadesTakeTheTableSizeByDefaultAndAreClearedWhenResized)
{
	Frame(1);
	ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
	sky::LocalFadeTextures *f = renderer.GetFadeTextures(3);
	crossplatform::Texture *fades[3] = {f->lossTexture, f->inscatterTexture, f->skylightTexture};
	for (crossplatform::Texture *t : fades)
	{
		EXPECT_EQ(t->GetWidth(), kDistances);
		EXPECT_EQ(t->GetLength(), kElevations);
		EXPECT_EQ(t->GetFormat(), crossplatform::PixelFormat::RGBA_32_FLOAT);
	}
	auto clearsOf = [&](crossplatform::Texture *t) {
		int n = 0;
		for (const auto &c : platform.cleared)
			if (c.texture == t)
			{
				EXPECT_EQ(c.colour, vec4(0.0f, 1.0f, 0.0f, 0.0f));
				n++;
			}
		return n;
	};
	for (crossplatform::Texture *t : fades)
		EXPECT_EQ(clearsOf(t), 1);
	// The same size again: nothing is cleared; a new size resizes and clears all three.
	renderer.Render2DFades(context, kDistances, kElevations);
	for (crossplatform::Texture *t : fades)
		EXPECT_EQ(clearsOf(t), 1);
	renderer.Render2DFades(context, 256, 32);
	for (crossplatform::Texture *t : fades)
	{
		EXPECT_EQ(t->GetWidth(), 256);
		EXPECT_EQ(t->GetLength(), 32);
		EXPECT_EQ(clearsOf(t), 2);
	}
}

TEST_F(BaseSkyRendererTest, FadesDrawnFromTheSameTablesBlendAndAltitudeKeepTheirVersion)
{
	// The first frames fill the slots; then each case draws once more.
	for (int64_t frame = 1; frame <= 3; frame++)
		Frame(frame, {3});
	const sky::LocalFadeTextures *f = renderer.GetFadeTextures(3);
	ASSERT_TRUE(f->source.followed);
	struct Case
	{
		const char *name;
		float cameraMetres;
		float timeDays;
		bool same;
		float outMetres = 0.0f;
	};
	// Far from the origin a turning view's height comes back off by a share
	// of that distance (a centimetre at 200 km), which the square-root
	// altitude coordinate magnifies near the ground.
	const Case cases[] = {
		{"drawn again", 1500.0f, 0.055f, true},
		{"the camera a float step up", std::nextafter(1500.0f, 2000.0f), 0.055f, true},
		{"the camera 100 m up", 1600.0f, 0.055f, false},
		{"later in the day", 1600.0f, 0.0551f, false},
		{"and again", 1600.0f, 0.0551f, true},
		{"200 km out, 2 m above the ground", 2.0f, 0.0551f, false, 200000.0f},
		{"a centimetre up, 200 km out", 2.01f, 0.0551f, true, 200000.0f},
		{"3 m up, 200 km out", 5.0f, 0.0551f, false, 200000.0f},
	};
	int64_t frame = 4;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const uint64_t before = f->version;
		context.viewStruct.cam_pos.x = c.outMetres;
		context.viewStruct.cam_pos.z = c.cameraMetres;
		keyframer.SetTime(c.timeDays);
		keyframer.Update();
		Frame(frame++, {3});
		EXPECT_EQ(f->version == before, c.same);
	}
}

TEST_F(BaseSkyRendererTest, BadViewsAndMissingTechniquesDrawNothing)
{
	Frame(1);
	platform.calls.clear();
	EXPECT_EQ(renderer.GetFadeTextures(-1), nullptr);
	context.viewStruct.view_id = -1;
	EXPECT_FALSE(renderer.Render2DFades(context, 0, 0));
	EXPECT_FALSE(renderer.HasFadeTextures(-1));
	EXPECT_TRUE(platform.CallsOf("DrawQuad").empty());

	// An effect without the fade technique: no fades, no crash.
	folder.WriteRaw("sky.ekto", "{\n" + TechniqueText("interp_light_table", "compute: sky.spv(main),(c:(10),t:(2),u:(1000))") + "}\n");
	renderer.RecompileShaders();
	context.viewStruct.view_id = 4;
	EXPECT_FALSE(renderer.Render2DFades(context, 0, 0));
	EXPECT_FALSE(renderer.HasFadeTextures(4));
}

TEST_F(BaseSkyRendererTest, TheLightTableIsBlendedByOneDispatchOfRowsOf64ByFour)
{
	platform.calls.clear();
	Frame(1);
	crossplatform::Texture *ring = renderer.GetRingLightTableTexture();
	crossplatform::Texture *blended = renderer.GetLightTableTexture();
	ASSERT_GT(ring->GetWidth(), 0);
	EXPECT_EQ(blended->GetWidth(), ring->GetWidth());
	EXPECT_EQ(blended->GetLength(), 4);
	EXPECT_EQ(blended->GetFormat(), crossplatform::PixelFormat::RGBA_32_FLOAT);
	EXPECT_TRUE(blended->IsComputable());
	int found = 0;
	for (const RecordedCall *c : platform.CallsOf("DispatchCompute"))
		if (RwTextureAt(*c, 0) == blended)
		{
			found++;
			EXPECT_EQ(TextureAt(*c, 2), ring);
			EXPECT_EQ(c->args[0], (ring->GetWidth() + BaseSkyRenderer::kLightTableGroupWidth - 1) / BaseSkyRenderer::kLightTableGroupWidth);
			EXPECT_EQ(c->args[1], 4);
			EXPECT_EQ(c->args[2], 1);
			EXPECT_EQ(RecordedConstants<SkyConstants>(*c).cycled, renderer.GetCycle());
		}
	EXPECT_EQ(found, 1);
}

TEST_F(BaseSkyRendererTest, FadesUnusedForMoreThanSevenFramesAreDroppedOneViewAFrame)
{
	Frame(10, {1, 2, 5});
	// View 2 keeps drawing; 1 and 5 stop after frame 10.
	for (int64_t frame = 11; frame <= 17; frame++)
	{
		Frame(frame, {2});
		EXPECT_TRUE(renderer.HasFadeTextures(1)) << frame;
		EXPECT_TRUE(renderer.HasFadeTextures(5)) << frame;
	}
	Frame(18, {2});
	EXPECT_FALSE(renderer.HasFadeTextures(1));
	EXPECT_TRUE(renderer.HasFadeTextures(5));
	Frame(19, {2});
	EXPECT_FALSE(renderer.HasFadeTextures(5));
	EXPECT_TRUE(renderer.HasFadeTextures(2));
}

TEST_F(BaseSkyRendererTest, TheMoonIsPlanet888AndPlanetsResetWithoutATexture)
{
	BaseSkyRenderer fresh(&keyframer, nullptr);
	EXPECT_EQ(fresh.GetNumPlanets(), 0);
	ASSERT_EQ(renderer.GetNumPlanets(), 1);
	const sky::PlanetStruct *moon = renderer.GetPlanet(888);
	ASSERT_NE(moon, nullptr);
	EXPECT_FLOAT_EQ(moon->apparentRadius, 0.02f);
	EXPECT_TRUE(moon->doLighting);
	crossplatform::Texture *loaded = moon->texture;

	RecordingTexture host("host moon");
	renderer.SetMoonTexture(&host);
	EXPECT_EQ(renderer.GetPlanet(888)->texture, &host);
	renderer.SetMoonTexture(nullptr);
	EXPECT_EQ(renderer.GetPlanet(888)->texture, loaded);

	// After a device change the loaded moon stays until the host sets its own again.
	renderer.SetMoonTexture(&host);
	renderer.InvalidateDeviceObjects();
	renderer.RestoreDeviceObjects(&platform);
	EXPECT_NE(renderer.GetPlanet(888)->texture, &host);

	const float direction[3] = {0.0f, 0.6f, 0.8f}, colour[3] = {0.5f, 0.4f, 0.3f};
	renderer.SetPlanet(7, &host, 0.01f, false);
	renderer.SetPlanetDirection(7, direction);
	renderer.SetPlanetColour(7, colour);
	renderer.SetPlanet(7, nullptr, 0.03f, true);
	const sky::PlanetStruct *p = renderer.GetPlanet(7);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->texture, nullptr);
	EXPECT_EQ(p->direction, vec4(1.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(p->colour, vec4(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_FLOAT_EQ(p->apparentRadius, 0.03f);
}

TEST_F(BaseSkyRendererTest, TheColourTableIsReorderedWithZFastestAndFailuresLeaveTheTarget)
{
	Frame(1);
	sky::SkyKeyframe *keyframe = keyframer.GetSkyKeyframe(0);
	std::vector<sky::float4> target(24, sky::float4(-7.0f, 0.0f, 0.0f, 0.0f));
	ASSERT_TRUE(renderer.FillColourTable(context, keyframe, crossplatform::int3(2, 3, 4), target.data()));
	// Read-back texel (k = 3, j = 2, i = 1) is texel 3 + 4 (2 + 3 x 1) = 23 and lands at 1 + 2 (2 + 3 x 3) = 23.
	EXPECT_EQ(target[23].x, 23.0f);
	// Texel (k = 1, j = 0, i = 0) = 1 lands at 0 + 2 (0 + 3 x 1) = 6.
	EXPECT_EQ(target[6].x, 1.0f);

	StreamCapture err(std::cerr);
	std::vector<sky::float4> untouched(24, sky::float4(-7.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_FALSE(renderer.FillColourTable(context, keyframe, crossplatform::int3(2, 0, 4), untouched.data()));
	EXPECT_FALSE(renderer.FillColourTable(context, keyframe, crossplatform::int3(2, 3, 4), nullptr));
	renderer.GetGpuSkyGenerator()->SetEnabled(false);
	EXPECT_FALSE(renderer.FillColourTable(context, keyframe, crossplatform::int3(2, 3, 4), untouched.data()));
	for (const sky::float4 &v : untouched)
		EXPECT_EQ(v.x, -7.0f);
	EXPECT_NE(err.str().find("FillColourTable"), std::string::npos);
}

// The buffer depends on the sun, the camera's altitude and the fades' range
// alone: a frame that changes none of them leaves it as it is.
TEST_F(BaseSkyRendererTest, TheIlluminationBufferIsDrawnInTheSunsFrameWhenTheSunMoves)
{
	// A sky with its atmosphere model, so that the sun has a direction.
	SkyKeyframer sunny(nullptr, nullptr, 8, 8, 300.0f);
	sunny.SetTime(0.5f);
	sunny.Update();
	BaseSkyRenderer r(&sunny, nullptr);
	r.RestoreDeviceObjects(&platform);
	platform.calls.clear();
	crossplatform::Texture *illumination = r.GetIlluminationTexture();
	const auto draws = [&] {
		std::vector<const RecordedCall *> found;
		for (const RecordedCall *c : platform.CallsOf("DrawQuad"))
			if (c->targets.textureTargets[0].texture == illumination)
				found.push_back(c);
		return found;
	};
	for (int64_t frame : {1, 2})
	{
		context.frameNumber = frame;
		r.PreRenderUpdate(context);
	}
	EXPECT_EQ(illumination->GetWidth(), 128);
	EXPECT_EQ(illumination->GetLength(), 128);
	EXPECT_EQ(illumination->GetFormat(), crossplatform::PixelFormat::RGBA_16_FLOAT);
	EXPECT_EQ(draws().size(), 1u) << "a still sun";
	sunny.SetTime(0.55f);
	sunny.Update();
	ASSERT_GT(sunny.GetDirectionToSun().z, 0.2f);
	context.frameNumber = 3;
	r.PreRenderUpdate(context);
	ASSERT_EQ(draws().size(), 2u) << "the sun moved";
	// worldViewProj turns the direction to the sun into the frame's z axis.
	const SkyConstants k = RecordedConstants<SkyConstants>(*draws()[1]);
	const vec3 sun = sunny.GetDirectionToSun();
	const vec4 z = k.worldViewProj * vec4(sun.x, sun.y, sun.z, 0.0f);
	EXPECT_NEAR(z.x, 0.0f, 1e-5f);
	EXPECT_NEAR(z.y, 0.0f, 1e-5f);
	EXPECT_NEAR(z.z, 1.0f, 1e-5f);
	EXPECT_FLOAT_EQ(k.maxFadeDistanceKm, 300.0f);
	const sky::EarthShadowConstants e = RecordedConstants<sky::EarthShadowConstants>(*draws()[1]);
	EXPECT_EQ(e.sunDirection, sun);
	// The sun is up: no terminator, full illumination.
	EXPECT_FLOAT_EQ(e.illuminationFade, 1.0f);
	EXPECT_FLOAT_EQ(e.shadowTableParams.x, 180.0f);
	EXPECT_FLOAT_EQ(e.shadowTableParams.y, 8.0f);

	// The camera's altitude: a few float steps off, as a turning view's
	// comes back from its matrix, keeps the buffer; a metre draws it again,
	// for the new altitude.
	const auto drawAt = [&](int64_t frame, float altitude) {
		context.frameNumber = frame;
		context.viewStruct.cam_pos = vec3(0.0f, 0.0f, altitude);
		r.PreRenderUpdate(context);
		return draws().size();
	};
	EXPECT_EQ(drawAt(4, 200.0f), 3u);
	EXPECT_EQ(drawAt(5, std::nextafter(std::nextafter(200.0f, 300.0f), 300.0f)), 3u);
	EXPECT_EQ(drawAt(6, std::nextafter(200.0f, 0.0f)), 3u);
	EXPECT_EQ(drawAt(7, 201.0f), 4u);
	EXPECT_FLOAT_EQ(RecordedConstants<SkyConstants>(*draws()[3]).cameraPosition.z, 201.0f);
	r.InvalidateDeviceObjects();
	sunny.FinishTables();
}

namespace
{
	// Plays the query shader on the recording platform: result i is the
	// position dispatched in input i with sunlight (x, 0, 0), valid.
	struct QueryTest : BaseSkyRendererTest
	{
		// The generator makes the light table the queries read once the
		// model's light paths, made in the background, are in.
		void SetUp() override
		{
			BaseSkyRendererTest::SetUp();
			ASSERT_NE(keyframer.GetAtmosphere().GetLightPathTable(), nullptr);
		}
		RecordingPlatformStructuredBuffer *Results() { return Of(renderer.Results()); }
		RecordingPlatformStructuredBuffer *Inputs() { return Of(renderer.Inputs()); }
		template <class T>
		static RecordingPlatformStructuredBuffer *Of(crossplatform::StructuredBuffer<T> &b)
		{
			return static_cast<RecordingPlatformStructuredBuffer *>(b.platformStructuredBuffer);
		}
		const vec4 *InputPositions() { return reinterpret_cast<const vec4 *>(Inputs()->cpu.data()); }
		LightingQueryResult *ReadBack() { return reinterpret_cast<LightingQueryResult *>(Results()->readBack.data()); }
		void Compute()
		{
			const vec4 *in = InputPositions();
			RecordingPlatformStructuredBuffer *out = Results();
			std::vector<LightingQueryResult> r(size_t(out->elementCount));
			for (size_t i = 0; i < r.size(); i++)
			{
				r[i].pos = in[i];
				r[i].sunlight = vec4(in[i].x, 0.0f, 0.0f, 0.0f);
				r[i].valid = 1;
			}
			out->gpu.assign(reinterpret_cast<const uint8_t *>(r.data()), reinterpret_cast<const uint8_t *>(r.data() + r.size()));
			out->readBack = out->gpu;
		}
		LightingQueryResult Query(int id, float x)
		{
			LightingQueryResult r;
			renderer.GetLightingQuery(r, id, vec3(x, 0.0f, 100.0f));
			return r;
		}
	};
}

TEST_F(QueryTest, ResultsArriveForTheirOwnIdsInAscendingOrder)
{
	EXPECT_EQ(Query(5, 50.0f).valid, 0);
	EXPECT_EQ(Query(5, 50.0f).valid, 0);
	Query(3, 30.0f);
	Frame(1);
	EXPECT_EQ(InputPositions()[0].x, 30.0f);
	EXPECT_EQ(InputPositions()[1].x, 50.0f);
	Compute();
	// An id registered between the two must not take the results of the frame in flight.
	Query(4, 40.0f);
	Frame(2);
	const LightingQueryResult r3 = Query(3, 30.0f), r4 = Query(4, 40.0f), r5 = Query(5, 50.0f);
	EXPECT_EQ(r3.valid, 1);
	EXPECT_EQ(r3.sunlight.x, 30.0f);
	EXPECT_EQ(r3.pos, vec4(30.0f, 0.0f, 100.0f, 1.0f));
	EXPECT_EQ(r5.valid, 1);
	EXPECT_EQ(r5.sunlight.x, 50.0f);
	EXPECT_EQ(r4.valid, 0);
	Compute();
	Frame(3);
	EXPECT_EQ(Query(4, 40.0f).sunlight.x, 40.0f);
	EXPECT_EQ(Query(5, 50.0f).sunlight.x, 50.0f);
}

// A light table the generator has not made holds zeros (or, before they were
// cleared, whatever its memory held): a query read from it would come back
// valid with no light. None is dispatched until both blended slots are made.
TEST_F(QueryTest, NoQueryIsAnsweredBeforeTheGeneratorHasMadeTheLightTable)
{
	folder.WriteRaw("vanto_gpu_sky.ekto", GpuSkyEffect(false));
	renderer.GetGpuSkyGenerator()->RecompileShaders();
	Query(3, 30.0f);
	for (int frame = 1; frame <= 3; frame++)
	{
		Frame(frame);
		Compute();
	}
	EXPECT_EQ(Query(3, 30.0f).valid, 0);
	EXPECT_EQ(Query(3, 30.0f).sunlight.x, 0.0f);

	folder.WriteRaw("vanto_gpu_sky.ekto", GpuSkyEffect());
	renderer.GetGpuSkyGenerator()->RecompileShaders();
	Frame(4);
	Compute();
	Frame(5);
	EXPECT_EQ(Query(3, 30.0f).valid, 1);
	EXPECT_EQ(Query(3, 30.0f).sunlight.x, 30.0f);
}

TEST_F(QueryTest, BuffersGrowToTwiceTheIdsAndKeepThePreviousResults)
{
	for (int id = 0; id < 20; id++)
		Query(id, float(id));
	Frame(1);
	Compute();
	Frame(2);
	EXPECT_EQ(Query(7, 7.0f).sunlight.x, 7.0f);
	EXPECT_EQ(renderer.GetLightingQueryCapacity(), 20);
	Query(20, 20.0f);
	platform.calls.clear();
	// The grown buffers read back records no dispatch of theirs wrote.
	platform.newReadBacksHoldGarbage = true;
	Frame(3);
	EXPECT_EQ(renderer.GetLightingQueryCapacity(), 42);
	EXPECT_EQ(Results()->elementCount, 42);
	EXPECT_EQ(Inputs()->elementCount, 42);
	const LightingQueryResult kept = Query(7, 7.0f);
	EXPECT_EQ(kept.valid, 1);
	EXPECT_EQ(kept.sunlight.x, 7.0f);
	EXPECT_EQ(Query(20, 20.0f).valid, 0);
	int dispatches = 0;
	for (const RecordedCall *c : platform.CallsOf("DispatchCompute"))
		if (c->args[0] == 42)
			dispatches++;
	EXPECT_EQ(dispatches, 1);
}

// Answered, where they were, from a table that has not changed since: a
// dispatch would answer the same, so none is made until a query moves, and
// the light table is blended again only when the time moves.
TEST_F(QueryTest, AnsweredQueriesAndAStillTableAreNotMadeAgain)
{
	crossplatform::Texture *blended = renderer.GetLightTableTexture();
	const auto count = [&](bool queries) {
		crossplatform::EffectTechnique *dispatchQueries = renderer.GetEffect()->GetTechniqueByName("lighting_queries");
		int n = 0;
		for (const RecordedCall *c : platform.CallsOf("DispatchCompute"))
			n += queries ? c->state.currentTechnique == dispatchQueries : RwTextureAt(*c, 0) == blended;
		return n;
	};
	Query(3, 30.0f);
	Frame(1);
	Compute();
	Frame(2);
	ASSERT_EQ(Query(3, 30.0f).valid, 1);
	platform.calls.clear();
	for (int64_t frame = 3; frame <= 5; frame++)
		Frame(frame);
	EXPECT_EQ(count(true), 0) << "queries";
	EXPECT_EQ(count(false), 0) << "blends";
	EXPECT_EQ(Query(3, 30.0f).sunlight.x, 30.0f);
	Query(3, 35.0f);
	Frame(6);
	EXPECT_EQ(count(true), 1) << "a query moved";
	Compute();
	Frame(7);
	EXPECT_EQ(Query(3, 35.0f).sunlight.x, 35.0f);
	platform.calls.clear();
	keyframer.SetTime(keyframer.GetTime() + 0.0005f);
	keyframer.Update();
	Frame(8);
	EXPECT_EQ(count(false), 1) << "the time moved";
	EXPECT_EQ(count(true), 1) << "the table changed";
}

TEST_F(QueryTest, NonFinitePositionsAndNegativeSunlightAreReported)
{
	StreamCapture err(std::cerr);
	LightingQueryResult r;
	renderer.GetLightingQuery(r, 9, vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
	EXPECT_EQ(r.valid, 0);
	EXPECT_EQ(CountOf(err.str(), "Nan detected in query."), 1);
	Query(2, 1.0f);
	renderer.GetLightingQuery(r, 2, vec3(0.0f, std::numeric_limits<float>::infinity(), 0.0f));
	Frame(1);
	// The bad position was not registered: id 2 keeps its own.
	EXPECT_EQ(InputPositions()[0].x, 1.0f);
	Compute();
	ReadBack()[0].sunlight.x = -1.0f;
	err.clear();
	Frame(2);
	EXPECT_EQ(CountOf(err.str(), "Nan detected in query."), 1);
	EXPECT_EQ(Query(2, 1.0f).sunlight.x, -1.0f);
}

TEST_F(BaseSkyRendererTest, TheDebugDisplaySizesItsPanelsFromTheSmallerSide)
{
	// Before the first update the table size is unknown: nothing to show.
	EXPECT_FALSE(renderer.RenderFades(context, 3, 0, 0, 300, 200));
	Frame(1, {3});
	RecordingTexture target("display");
	target.ensureTexture2DSizeAndFormat(&platform, 300, 200, crossplatform::PixelFormat::RGBA_8_UNORM, false, true, false, 1, 0, false,
										vec4(), 1.0f, 0);
	target.activateRenderTarget(context, -1, 0);
	EXPECT_FALSE(renderer.RenderFades(context, 3, 0, 0, 5, 4));
	platform.calls.clear();
	ASSERT_TRUE(renderer.RenderFades(context, 3, 0, 0, 300, 200));
	target.deactivateRenderTarget(context);
	// Panels of min(300 / 3, 200 / 4) = 50 pixels: the illumination buffer's
	// panel is 50 wide, each cross section 50 / 4 - 2 = 10.
	crossplatform::EffectTechnique *illumination = renderer.GetEffect()->GetTechniqueByName("show_illumination_buffer");
	crossplatform::EffectTechnique *crossSection = renderer.GetEffect()->GetTechniqueByName("show_cross_section");
	int illuminationPanels = 0, crossSections = 0;
	for (const RecordedCall *c : platform.CallsOf("DrawQuad"))
	{
		const crossplatform::DebugConstants d = RecordedConstants<crossplatform::DebugConstants>(*c);
		if (c->state.currentTechnique == illumination)
		{
			illuminationPanels++;
			EXPECT_FLOAT_EQ(d.rect.z, 2.0f * 50.0f / 300.0f);
			EXPECT_FLOAT_EQ(d.rect.w, 2.0f * 50.0f / 200.0f);
		}
		if (c->state.currentTechnique == crossSection)
		{
			crossSections++;
			EXPECT_FLOAT_EQ(d.rect.z, 2.0f * 10.0f / 300.0f);
		}
	}
	EXPECT_EQ(illuminationPanels, 1);
	// Four altitude rows, three slots, three tables.
	EXPECT_EQ(crossSections, 4 * 3 * 3);
}

namespace
{
	// A sky with its own atmosphere model (for the sun's and moon's sizes), the
	// sun overridden into the sky, and a view looking at it.
	struct CelestialRecordingTest : BaseSkyRendererTest
	{
		void SetUp() override
		{
			BaseSkyRendererTest::SetUp();
			sunny.OverrideSunDirection(0.3f, 0.4f);
			sunny.Update();
			const vec3 toSun = sunny.GetDirectionToSun();
			const float eye[3] = {0.0f, 0.0f, 0.0f};
			test::SetReversedView(context.viewStruct, eye, &toSun.x, 0.5f, 0.5f, 1.0f, 1000.0f);
			celestial.RestoreDeviceObjects(&platform);
			platform.calls.clear();
		}
		void TearDown() override
		{
			celestial.InvalidateDeviceObjects();
			BaseSkyRendererTest::TearDown();
		}

		// The techniques of the draws made since the last call.
		std::vector<std::string> DrawnTechniques()
		{
			std::vector<std::string> out;
			for (const RecordedCall &c : platform.calls)
				if (c.kind == "DrawQuad" || c.kind == "Draw")
					out.push_back(c.state.currentTechnique ? c.state.currentTechnique->name : "(none)");
			platform.calls.clear();
			return out;
		}

		SkyKeyframer sunny{nullptr, nullptr, 16, 16, 300.0f};
		BaseSkyRenderer celestial{&sunny, nullptr};
		const vec4 viewport{0.0f, 0.0f, 256.0f, 128.0f};
	};
}

TEST_F(CelestialRecordingTest, TheSunsConstantsFollowItsIrradianceAndItsRadianceCap)
{
	struct Case
	{
		float maxRadiance;
		bool adjustRadius;
		float discBrightness, radiusFactor;
	};
	// An irradiance of (2, 1, 0.5) is a radiance of 14556.041 x that: 29112.082 at most.
	const Case cases[] = {{1e6f, true, 29112.082f, 1.0f}, {7278.0205f, true, 7278.0205f, 2.0f}, {7278.0205f, false, 7278.0205f, 1.0f}};
	sunny.SetFloat("sunirradiance.x", 2.0f);
	sunny.SetFloat("sunirradiance.y", 1.0f);
	sunny.SetFloat("sunirradiance.z", 0.5f);
	const float radius = sunny.GetAtmosphereInterface()->GetSunRadiusArcMinutes() / 60.0f * 3.1415927f / 180.0f;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.maxRadiance);
		sunny.SetMaxSunRadiance(c.maxRadiance);
		sunny.SetInt("AdjustSunRadius", c.adjustRadius ? 1 : 0);
		celestial.RenderSun(context, context.viewStruct, nullptr, viewport, 1.0f);
		const std::vector<const RecordedCall *> draws = platform.CallsOf("DrawQuad");
		ASSERT_EQ(draws.size(), 1u);
		const SkyConstants k = RecordedConstants<SkyConstants>(*draws[0]);
		EXPECT_EQ(k.colour, vec4(1.0f, 0.5f, 0.25f, 1.0f));
		EXPECT_FLOAT_EQ(k.sunDiscBrightness, c.discBrightness);
		EXPECT_FLOAT_EQ(k.radiusRadians, radius * c.radiusFactor);
		EXPECT_FLOAT_EQ(k.discBrightness, 4.0f);
		EXPECT_EQ(k.forwardDepth, 0.0f);
		EXPECT_EQ(k.viewportToTexRegionScaleBias, vec4(256.0f, 128.0f, 0.0f, 0.0f));
		EXPECT_EQ(draws[0]->state.currentTechnique->name, "sun");
		platform.calls.clear();
	}
	// The brightness limit: 1 / brightness once the disc reaches 1 at that brightness.
	EXPECT_FLOAT_EQ(sky::CalcSunDiscClamp(10.0f, 0.5f), 2.0f);
	EXPECT_FLOAT_EQ(sky::CalcSunDiscClamp(10.0f, 0.05f), 10.0f);
	// Drawn into a target, the clamp is that limit where the target saturates
	// at 1, else what the target's float holds over the brightness.
	using crossplatform::PixelFormat;
	EXPECT_FLOAT_EQ(sky::SunDiscTargetClamp(PixelFormat::RGBA_8_UNORM_SRGB, 10.0f, 0.5f), 2.0f);
	EXPECT_FLOAT_EQ(sky::SunDiscTargetClamp(PixelFormat::BGRA_8_UNORM, 10.0f, 0.05f), 10.0f);
	EXPECT_FLOAT_EQ(sky::SunDiscTargetClamp(PixelFormat::RGBA_16_FLOAT, 150000.0f, 2.0f), 32752.0f);
	EXPECT_FLOAT_EQ(sky::SunDiscTargetClamp(PixelFormat::UNKNOWN, 150000.0f, 1.0f), 65504.0f);
	EXPECT_FLOAT_EQ(sky::SunDiscTargetClamp(PixelFormat::RGBA_32_FLOAT, 150000.0f, 0.5f), std::numeric_limits<float>::max());
}

// The ground's technique without the cloud shadow's reads is the one drawn
// whenever no shadow map is bound, and never while one is.
TEST_F(CelestialRecordingTest, TheGroundLeavesTheShadowReadsOutOnlyWithoutAShadowMap)
{
	RecordingTexture shadow("shadow"), unmade("unmade");
	shadow.ensureTexture2DSizeAndFormat(&platform, 4, 4, crossplatform::PixelFormat::RGBA_8_UNORM, false, false, false, 1, 0, false, {}, 1.0f, 0);
	const float eye[3] = {0.0f, 0.0f, 1500.0f}, down[3] = {0.0f, 0.6f, -0.8f};
	test::SetReversedView(context.viewStruct, eye, down, 0.5f, 0.5f, 1.0f, 1000.0f);
	sunny.Update();
	celestial.PreRenderUpdate(context);
	platform.calls.clear();
	struct Case
	{
		crossplatform::Texture *map;
		const char *technique;
	};
	const Case cases[] = {{nullptr, "ground_unshadowed"}, {&shadow, "ground"}, {&unmade, "ground_unshadowed"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.technique);
		clouds::CloudShadowStruct record;
		record.cloudShadowTexture = c.map;
		record.baseKm = 2.0f;
		celestial.SetCloudShadow(record);
		celestial.RenderGround(context, context.viewStruct, nullptr, viewport, 1.0f);
		EXPECT_EQ(DrawnTechniques(), std::vector<std::string>{c.technique});
	}
}

// The ground reads its loss from the view's loss fade only when the fade
// holds the ring slots' cells at the current blend and altitude: drawn this
// frame at the tables' size. A fade of another frame, size or altitude
// would give another loss, and the ground reads the slots themselves.
TEST_F(CelestialRecordingTest, TheGroundReadsTheLossFadeOnlyWhileItHoldsTheTablesCells)
{
	const float eye[3] = {0.0f, 0.0f, 1500.0f}, down[3] = {0.0f, 0.6f, -0.8f};
	test::SetReversedView(context.viewStruct, eye, down, 0.5f, 0.5f, 1.0f, 1000.0f);
	sunny.Update();
	celestial.PreRenderUpdate(context);
	const crossplatform::Texture *table = celestial.GetLossTexture(0);
	ASSERT_NE(table, nullptr);
	const int distances = table->GetDepth(), elevations = table->GetLength();
	struct Case
	{
		const char *name;
		int width, height;
		int64_t framesSince;
		float altitudeAfter;
		const char *technique;
	};
	const Case cases[] = {{"this frame", distances, elevations, 0, 1500.0f, "ground_from_fade_unshadowed"},
						  {"the frame before", distances, elevations, 1, 1500.0f, "ground_unshadowed"},
						  {"a quarter of the size", distances / 4, elevations / 4, 0, 1500.0f, "ground_unshadowed"},
						  {"another altitude", distances, elevations, 0, 1600.0f, "ground_unshadowed"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		context.viewStruct.cam_pos.z = 1500.0f;
		ASSERT_TRUE(celestial.Render2DFades(context, c.width, c.height));
		context.frameNumber += c.framesSince;
		context.viewStruct.cam_pos.z = c.altitudeAfter;
		platform.calls.clear();
		celestial.RenderGround(context, context.viewStruct, nullptr, viewport, 1.0f);
		EXPECT_EQ(DrawnTechniques(), std::vector<std::string>{c.technique});
		context.frameNumber++;
	}
}

TEST_F(CelestialRecordingTest, PlanetsChooseTheirTechniqueByTextureLightingAndDepth)
{
	RecordingTexture texture("planet"), depth("depth"), depthMS("depth ms");
	texture.ensureTexture2DSizeAndFormat(&platform, 4, 4, crossplatform::PixelFormat::RGBA_8_UNORM, false, false, false, 1, 0, false, {}, 1.0f, 0);
	depthMS.ensureTexture2DSizeAndFormat(&platform, 4, 4, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 4, 0, false, {}, 1.0f, 0);
	depth.ensureTexture2DSizeAndFormat(&platform, 4, 4, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 1, 0, false, {}, 1.0f, 0);
	const vec4 direction(0.0f, 1.0f, 1.0f, 0.0f), colour(1.0f, 1.0f, 1.0f, 1.0f);
	struct Case
	{
		crossplatform::Texture *texture, *depth;
		bool lit;
		const char *technique;
	};
	const Case cases[] = {{&texture, nullptr, true, "planet"}, {nullptr, nullptr, true, "planet_untextured"}, {&texture, nullptr, false, "flare"},
						  {&texture, &depthMS, false, "planet_msaa"}, {&texture, &depth, true, "planet"}};
	for (const Case &c : cases)
	{
		celestial.RenderPlanet(context, context.viewStruct, c.texture, c.depth, viewport, 0.01f, direction, colour, c.lit);
		EXPECT_EQ(DrawnTechniques(), std::vector<std::string>{c.technique});
	}

	// A planet without a direction is reported and not drawn with another's constants.
	StreamCapture warnings(std::cerr);
	celestial.RenderPlanet(context, context.viewStruct, &texture, nullptr, viewport, 0.01f, vec4(0.0f, 0.0f, 0.0f, 0.0f), colour, true);
	EXPECT_TRUE(DrawnTechniques().empty());
	EXPECT_NE(warnings.str().find("No direction for planet"), std::string::npos);
}

TEST_F(CelestialRecordingTest, TheMoonTakesTheSkysDirectionSizeAndCappedIrradiance)
{
	celestial.RenderPlanets(context, context.viewStruct, nullptr, viewport, 0.5f);
	const sky::PlanetStruct *moon = celestial.GetPlanet(BaseSkyRenderer::kMoonIndex);
	ASSERT_NE(moon, nullptr);
	const vec3 toMoon = sunny.GetDirectionToMoon();
	EXPECT_EQ(moon->direction, vec4(toMoon.x, toMoon.y, toMoon.z, 0.0f));
	EXPECT_FLOAT_EQ(moon->apparentRadius, sunny.GetAtmosphereInterface()->GetMoonRadiusArcMinutes() * 3.14159f / 180.0f / 60.0f);
	vec3 irradiance = sunny.GetMoonIrradiance();
	const float length = std::sqrt(irradiance.x * irradiance.x + irradiance.y * irradiance.y + irradiance.z * irradiance.z);
	const float scale = std::min(1.0f, 10.0f / length) * 0.5f;
	EXPECT_NEAR(moon->colour.x, irradiance.x * scale, 1e-5f * irradiance.x);
	EXPECT_EQ(DrawnTechniques(), std::vector<std::string>{"planet_untextured"});

	// An irradiance of length 20 is brought down to length 10 before the brightness.
	sunny.SetFloat("sunirradiance.x", 20.0f / (sunny.GetMoonAlbedo() * std::sqrt(3.0f)));
	sunny.SetFloat("sunirradiance.y", 20.0f / (sunny.GetMoonAlbedo() * std::sqrt(3.0f)));
	sunny.SetFloat("sunirradiance.z", 20.0f / (sunny.GetMoonAlbedo() * std::sqrt(3.0f)));
	irradiance = sunny.GetMoonIrradiance();
	const float big = std::sqrt(irradiance.x * irradiance.x + irradiance.y * irradiance.y + irradiance.z * irradiance.z);
	celestial.RenderPlanets(context, context.viewStruct, nullptr, viewport, 1.0f);
	const vec4 c = celestial.GetPlanet(BaseSkyRenderer::kMoonIndex)->colour;
	EXPECT_GT(big, 10.0f);
	EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 10.0f, 1e-3f);
}

TEST_F(CelestialRecordingTest, SunOcclusionCombinesTheQueryWithOtherSources)
{
	// A query that counts no samples: the sun is hidden.
	EXPECT_EQ(celestial.CalcSunOcclusion(context, 0.5f), 1.0f);
	EXPECT_EQ(DrawnTechniques(), std::vector<std::string>{"sun_query"});
	// A multisampled target counts several samples a pixel: half the disc's samples is half of it.
	RecordingTexture target("msaa target");
	target.ensureTexture2DSizeAndFormat(&platform, 256, 128, crossplatform::PixelFormat::RGBA_16_FLOAT, false, true, false, 4, 0, false, {}, 1.0f, 0);
	target.activateRenderTarget(context, -1, 0);
	const float radius = sunny.GetAtmosphereInterface()->GetSunRadiusArcMinutes() / 60.0f * 3.1415927f / 180.0f;
	const float p = std::tan(radius / 2.0f) * 256.0f * context.viewStruct.proj.m[0];
	platform.querySamples = uint64_t(4.0f * 3.1415927f * p * p / 2.0f);
	EXPECT_NEAR(celestial.CalcSunOcclusion(context, 0.0f), 0.5f, 0.01f);
	target.deactivateRenderTarget(context);

	// A sky without an atmosphere model has no sun to measure: the occlusion passes through.
	EXPECT_EQ(renderer.CalcSunOcclusion(context, 0.25f), 0.25f);
}

TEST_F(CelestialRecordingTest, TheCelestialDisplayDrawsTheGridPathsAndConstellations)
{
	celestial.RenderCelestialDisplay(context, 0.0f);
	std::map<int, int> stripsBySize;
	int ring = 0;
	for (const RecordedCall *c : platform.CallsOf("DrawLines"))
	{
		if (c->lines.size() == 144)
			ring++;
		stripsBySize[int(c->lines.size())]++;
	}
	EXPECT_EQ(ring, 1);
	EXPECT_EQ(stripsBySize[46], 36 + 17); // meridians and circles of elevation
	EXPECT_EQ(stripsBySize[101], 2);	  // the sun's and the moon's paths
	platform.calls.clear();

	// A circle for each star of magnitude 3 or brighter; none for an unknown name.
	const sky::StarCatalogue &catalogue = sunny.GetStarCatalogue();
	for (const auto &entry : catalogue.GetConstellations())
	{
		size_t bright = 0;
		for (int i : entry.second->stars)
			bright += catalogue.GetStar(i).magnitude <= 3.0 && !sky::IsBlankStar(catalogue.GetStar(i)) ? 1 : 0;
		celestial.RenderConstellation(context, entry.first.c_str());
		EXPECT_EQ(platform.CallsOf("DrawLines").size(), bright) << entry.first;
		platform.calls.clear();
	}
	celestial.RenderConstellation(context, "No Such Constellation");
	celestial.RenderConstellation(context, nullptr);
	EXPECT_TRUE(platform.CallsOf("DrawLines").empty());
}
