// The weather renderer on the recording platform, with the build's own
// compiled "hdr" effect: settings and their ranges, the factories and the
// paths without a sub-renderer, the frame count, the per-view framebuffers,
// and which group, technique and pass composites each kind of view.
#include "Weather/BaseWeatherRenderer.h"
#include "WeatherRecordingFixture.h"

#include "Base/MemoryInterface.h"
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Frame/CloudCellObject.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/ScatteringVolume.h"
#include "Terrain/TerrainLighting.h"
#include "Sky/SkyKeyframer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace vanto;
using clouds::BaseWeatherRenderer;
using clouds::RenderFlags;
using crossplatform::int4;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	// Gives none of the renderers, as a host without them would.
	class BareWeatherRenderer : public BaseWeatherRenderer
	{
	public:
		using BaseWeatherRenderer::BaseWeatherRenderer;
		// Each of the six factories answers null, so after a restore every sub-renderer is missing
		// while the environment still has its keyframers. The tests use this class to show that
		// the base class checks each pointer before using it.
		sky::BaseSkyRenderer *CreateSkyRenderer(sky::SkyKeyframer *, base::MemoryInterface *) override { return nullptr; }
		clouds::BaseCloudRenderer *CreateCloudRenderer(clouds::CloudKeyframer *, base::MemoryInterface *) override { return nullptr; }
		clouds::Base2DCloudRenderer *Create2DCloudRenderer(clouds::CloudKeyframer *, base::MemoryInterface *) override { return nullptr; }
		clouds::LightningRenderer *CreateLightningRenderer(clouds::CloudKeyframer *, sky::SkyKeyframer *, base::MemoryInterface *) override
		{
			return nullptr;
		}
		sky::AtmosphericsRenderer *CreateAtmosphericsRenderer(base::MemoryInterface *) override { return nullptr; }
		clouds::BasePrecipitationRenderer *CreatePrecipitationRenderer(base::MemoryInterface *) override { return nullptr; }
	};

	// Views from here differ in id and depth direction alone. The reverse argument later decides
	// between the reverse_depth and forward_depth passes of the composite.
	crossplatform::ViewStruct MakeView(int id, bool reverse) { return test::WeatherView(id, 0.2f, 500.0f, reverse); }

	struct WeatherRendererTest : test::WeatherRecordingTest
	{
		// Every test starts on view 3 with reversed depth. That id is repeated by hand wherever a
		// test asks for the view's framebuffer or scattering volume, so a change here must be
		// carried through to HasView(3), GetTwoResFramebuffer(3) and GetScatteringVolume(3).
		void SetUp() override { UseView(MakeView(3, true)); }
		void TearDown() override
		{
			// The renderer holds a raw pointer to the environment and was restored on the
			// platform, so it goes first, then the environment, and the base fixture is torn down
			// last.
			fixtureRenderer.reset();
			fixtureEnvironment.reset();
			WeatherRecordingTest::TearDown();
		}

		// A weather renderer over an environment of its own, restored on the
		// platform, its first frame updated.
		BaseWeatherRenderer &UpdatedRenderer()
		{
			// Call this once in a test: a second call would replace the environment while the
			// previous renderer still points at it, and references from the first call would
			// dangle.
			fixtureEnvironment = std::make_unique<clouds::Environment>();
			// No memory interface is given, so what this renderer makes does not show in the
			// fixture's allocation counts.
			fixtureRenderer = std::make_unique<BaseWeatherRenderer>(fixtureEnvironment.get(), nullptr);
			fixtureRenderer->RestoreDeviceObjects(&platform);
			// The first update brings the frame count from -1 to 2, so a Render after this does
			// not warn that the update is missing.
			fixtureRenderer->PreRenderUpdate(context, 1.0f);
			return *fixtureRenderer;
		}

		// The "group::technique" and pass of each quad drawn since the index.
		std::vector<std::string> QuadsFrom(size_t first) const
		{
			// The caller notes platform.calls.size() before drawing and passes it here, which
			// leaves out the quads of the setup. The record only grows between the two, so the
			// index stays good.
			std::vector<std::string> out;
			for (size_t i = first; i < platform.calls.size(); i++)
			{
				const test::RecordedCall &c = platform.calls[i];
				// A quad drawn with no effect pass set has no name to report and is passed over,
				// so the result can be shorter than the number of DrawQuad calls.
				if (c.kind != "DrawQuad" || !c.state.currentEffectPass)
					continue;
				const crossplatform::EffectPass *p = c.state.currentEffectPass;
				// A technique in a group carries the group in its name, giving for example
				// "composite_atmospherics::main reverse_depth"; one outside any group gives just
				// "radial noblend". A pass without a technique shows as "?".
				out.push_back((p->technique ? p->technique->name : std::string("?")) + " " + p->name);
			}
			return out;
		}

		std::unique_ptr<clouds::Environment> fixtureEnvironment;
		std::unique_ptr<BaseWeatherRenderer> fixtureRenderer;
	};
}

TEST_F(WeatherRendererTest, StartsWithItsDefaultsAndClampsItsSettings)
{
	clouds::Environment environment;
	// This renderer is never restored on a platform: the settings must work on a freshly
	// constructed object.
	BaseWeatherRenderer w(&environment, &memory);
	EXPECT_EQ(w.GetMaxCubemapResolution(), 512);
	EXPECT_EQ(w.GetMinimumStarPixelSize(), 0.0f);
	EXPECT_FLOAT_EQ(w.GetSimpleCloudShadowSharpness(), 0.01f);
	EXPECT_EQ(w.GetDownscale(), 4.0f);
	EXPECT_FLOAT_EQ(w.GetCloudThresholdDistanceKm(), 0.1f);
	EXPECT_FLOAT_EQ(w.GetDepthTemporalAlpha(), 0.1f);
	EXPECT_FLOAT_EQ(w.GetDepthSamplingPixelRange(), 1.5f);
	EXPECT_TRUE(w.GetShowCelestials());
	// A frame count of -1 means that no frame has been updated yet.
	EXPECT_EQ(w.GetFrameCount(), -1);
	EXPECT_EQ(w.GetSkyRenderer(), nullptr); // nothing is made before the first restore

	struct Case
	{
		const char *name;
		// Pointers to members let one loop drive every float setting; a new setting needs one more
		// row, provided its setter takes a float and its getter is const.
		void (BaseWeatherRenderer::*set)(float);
		float (BaseWeatherRenderer::*get)() const;
		float value, expected;
	};
	// Each clamped row sets a value outside the range and expects the nearest bound back:
	// sharpness 2 gives 1 and -1 gives 0, downscale 40 gives 16 and 0.5 gives 1. The last row sets
	// 900 and gets 900, as that setter has no upper bound there.
	const Case cases[] = {
		{"sharpness high", &BaseWeatherRenderer::SetSimpleCloudShadowSharpness, &BaseWeatherRenderer::GetSimpleCloudShadowSharpness, 2.0f, 1.0f},
		{"sharpness low", &BaseWeatherRenderer::SetSimpleCloudShadowSharpness, &BaseWeatherRenderer::GetSimpleCloudShadowSharpness, -1.0f, 0.0f},
		{"threshold", &BaseWeatherRenderer::SetCloudThresholdDistanceKm, &BaseWeatherRenderer::GetCloudThresholdDistanceKm, 11.0f, 10.0f},
		{"star size", &BaseWeatherRenderer::SetMinimumStarPixelSize, &BaseWeatherRenderer::GetMinimumStarPixelSize, 12.0f, 10.0f},
		{"temporal alpha", &BaseWeatherRenderer::SetDepthTemporalAlpha, &BaseWeatherRenderer::GetDepthTemporalAlpha, 0.0f, 0.01f},
		{"downscale high", &BaseWeatherRenderer::SetDownscale, &BaseWeatherRenderer::GetDownscale, 40.0f, 16.0f},
		{"downscale low", &BaseWeatherRenderer::SetDownscale, &BaseWeatherRenderer::GetDownscale, 0.5f, 1.0f},
		{"pixel range unclamped", &BaseWeatherRenderer::SetDepthSamplingPixelRange, &BaseWeatherRenderer::GetDepthSamplingPixelRange, 900.0f, 900.0f},
	};
	for (const Case &c : cases)
	{
		(w.*c.set)(c.value);
		EXPECT_FLOAT_EQ((w.*c.get)(), c.expected) << c.name;
	}
	// The cubemap resolution is an integer and so is kept out of the table above. 8 is raised to
	// 16, 5000 is lowered to 4096, and 256 lies within the range and is kept.
	for (auto [value, expected] : {std::pair{8, 16}, std::pair{5000, 4096}, std::pair{256, 256}})
	{
		w.SetMaxCubemapResolution(value);
		EXPECT_EQ(w.GetMaxCubemapResolution(), expected);
	}
}

// Each renderer lives in a block of its own, so that its destructor has run before the checks
// after the block look at what was freed and what was left alone.
TEST_F(WeatherRendererTest, RestoreMakesTheRenderersThroughTheMemoryInterfaceAndAnEnvironmentWhenGivenNone)
{
	{
		// With no environment given, the restore makes one through the memory interface, and the
		// renderer then owns it.
		BaseWeatherRenderer w(nullptr, &memory);
		w.RestoreDeviceObjects(&platform);
		// The later lines read through this pointer, so a null must stop the test here.
		ASSERT_NE(w.GetEnvironment(), nullptr);
		EXPECT_NE(w.GetSkyRenderer(), nullptr);
		EXPECT_NE(w.GetCloudRenderer(), nullptr);
		EXPECT_EQ(w.GetSkyKeyframer(), w.GetEnvironment()->skyKeyframer);
		EXPECT_EQ(w.GetCloudKeyframer(), w.GetEnvironment()->cloudKeyframer);
		// Environment, sky renderer and cloud renderer, and what they make.
		const int made = memory.allocations["operator new"];
		// A lower bound, since the renderers make objects of their own through the same interface
		// and their number may change.
		EXPECT_GE(made, 3);
		EXPECT_NE(w.GetHdrEffect(), nullptr);
		w.RestoreDeviceObjects(&platform); // a second restore keeps them
		// The count is the same as before the second restore, so nothing was made again or
		// replaced.
		EXPECT_EQ(memory.allocations["operator new"], made);
	}
	// The renderer is gone by now, and everything it made, its own environment included, has been
	// given back.
	EXPECT_EQ(memory.live, 0);

	// A given environment is never deleted; refused memory leaves the members null.
	clouds::Environment environment;
	// Refusal is switched on after the environment is built, so it strikes what the restore tries
	// to make and not the environment itself.
	memory.refuse = true;
	{
		BaseWeatherRenderer w(&environment, &memory);
		w.RestoreDeviceObjects(&platform);
		test::ExpectNoSubRenderers(w);
		// The renderer's getter answers null although the environment still holds a keyframer, as
		// the check after the block shows. Callers must not take a given environment as proof that
		// these getters are non-null.
		EXPECT_EQ(w.GetSkyKeyframer(), nullptr);
		EXPECT_EQ(w.GetCloudKeyframer(), nullptr);
	}
	// Read after the renderer's destructor, so this also shows that the caller's environment
	// outlived it.
	EXPECT_NE(environment.skyKeyframer, nullptr);
}

TEST_F(WeatherRendererTest, WithoutAnySubRendererEveryStepSkipsThem)
{
	clouds::Environment environment;
	BareWeatherRenderer w(&environment, &memory);
	w.RestoreDeviceObjects(&platform);
	test::ExpectNoSubRenderers(w);
	// The frame count moves on even when there is nothing to update: the first update gives 2, as
	// it does with all the renderers present.
	EXPECT_EQ(w.PreRenderUpdate(context, 1.0f), 2);
	vec3 colour(1.0f, 1.0f, 1.0f);
	// Lightning and precipitation are added to the standard flags so that the steps for those
	// renderers are reached too. Passing means getting through without touching a null pointer.
	w.Render(context, &context.viewStruct, clouds::kStandardRenderFlags | clouds::Lightning | clouds::Precipitation, 1.0f, 1.0f, nullptr,
			 nullptr, nullptr, nullptr, &colour, 0);
	w.RenderOverlays(context, 3);
	w.SaveCubemap(&platform, "cube.dds", 1.0f, 1.0f);
	EXPECT_EQ(w.GetLightningBolt(nullptr, 1, 0.0f, 0.0f), 0);
	// View 3 has its framebuffer by now, although no sub-renderer was there to draw into it.
	EXPECT_TRUE(w.HasView(3));
}

TEST_F(WeatherRendererTest, SkyColoursFollowTheSkyAtTheAltitudeAskedFor)
{
	// Without a sky renderer: neutral light, and no moon.
	clouds::Environment environment;
	BareWeatherRenderer bare(&environment, &memory);
	bare.RestoreDeviceObjects(&platform);
	EXPECT_EQ(bare.GetSunlightColour(1.0f), vec4(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(bare.GetSkyLookupColour(1.0f), vec4(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(bare.GetMoonlightColour(1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f));

	// At noon the sunlight loses less in the thinner air above; the lookup
	// colour is the sky's ambient light at the altitude.
	BaseWeatherRenderer &w = UpdatedRenderer();
	sky::SkyKeyframer &sky = *w.GetSkyKeyframer();
	// The order matters: the time is set on the keyframer, the environment is updated to it, and
	// then the renderer is updated, all before a colour is read. Without these steps the colours
	// would belong to the earlier time.
	sky.SetTime(0.5f);
	w.GetEnvironment()->Update();
	w.PreRenderUpdate(context, 2.0f);
	const vec4 low = w.GetSunlightColour(0.0f), high = w.GetSunlightColour(8.0f);
	EXPECT_GT(low.x, 0.0f);
	// z is blue, the colour that air scatters most. Light reaching 0 km has crossed more air than
	// light at 8 km, so it must have less blue left.
	EXPECT_LT(low.z, high.z);
	EXPECT_EQ(low.w, 1.0f);
	EXPECT_EQ(w.GetSunlightColour(0.0f), low);	// each call computes anew; nothing one call gives is overwritten by the next
	// The altitude is the same 2 km in both calls, since the ambient light changes with height and
	// the comparison is exact.
	const sky::float4 ambient = sky.GetAmbient(2.0f);
	EXPECT_EQ(w.GetSkyLookupColour(2.0f), vec4(ambient.x, ambient.y, ambient.z, ambient.w));
	EXPECT_EQ(w.GetMoonlightColour(0.0f).w, 1.0f);
}

TEST_F(WeatherRendererTest, TheCompositingOverlayShowsTheGodRayMapRadiallyInItsSeventhPanel)
{
	platform.RecompileShaders(); // the platform's debug effect
	BaseWeatherRenderer &w = UpdatedRenderer();
	RenderView(w, clouds::kStandardRenderFlags);
	sky::ScatteringVolume *volume = w.GetAtmosphericsRenderer()->GetScatteringVolume(3);
	ASSERT_NE(volume, nullptr);
	// The god ray panel needs a texture with contents to show, so the volume's temporary texture
	// is given a size by hand.
	ASSERT_TRUE(volume->tempTexture->ensureTexture2DSizeAndFormat(&platform, 8, 8, crossplatform::PixelFormat::R_16_FLOAT, true));
	// Taken after the view has been drawn, so the quads collected below are the overlay's alone.
	const size_t first = platform.calls.size();
	w.RenderCompositingOverlay(context, 30, 60, 300, 150, 3);
	std::vector<std::string> quads = QuadsFrom(first);
	ASSERT_FALSE(quads.empty());
	// The god ray panel is the last one drawn, so its quad must be the last in the list. The name
	// has no group because the technique stands alone in the debug effect.
	EXPECT_EQ(quads.back(), "radial noblend");
	// This is the last call of any kind, not just the last quad, so the debug effect must still be
	// the current one when the overlay ends.
	const test::RecordedCall &last = platform.calls.back();
	EXPECT_EQ(last.state.currentEffect, platform.GetDebugEffect());
}

TEST_F(WeatherRendererTest, TheScatteringVolumeIsFilledOnlyWhileACloudLayerShows)
{
	// The volume is read by the clouds and by the composite with their god
	// rays; the sky alone takes its air from the fades.
	BaseWeatherRenderer &w = UpdatedRenderer();
	clouds::Environment &e = *w.GetEnvironment();
	sky::ScatteringVolume *volume = w.GetAtmosphericsRenderer()->GetScatteringVolume(3);
	ASSERT_NE(volume, nullptr);
	// The rows run in order on one renderer, and each starts from what the row before left. The
	// rows without clouds come between the others so that each filled row has to fill the volume
	// afresh.
	const struct
	{
		bool volumetric, layer2D, filled;
	} cases[] = {{true, false, true}, {false, false, false}, {false, true, true}, {false, false, false}, {true, true, true}};
	for (const auto &c : cases)
	{
		e.cloudKeyframer->SetVisible(c.volumetric);
		e.cloud2DKeyframer->SetVisible(c.layer2D);
		// A new frame number for each row keeps an old fill from passing as a new one: in the
		// second row filledFrame still holds the first row's number, one less than the current.
		context.frameNumber++;
		// The visibility is set before this update, so that the update and the drawing after it
		// see the same layers.
		w.PreRenderUpdate(context, float(context.frameNumber));
		RenderView(w, clouds::kStandardRenderFlags);
		SCOPED_TRACE(testing::Message() << "volumetric " << c.volumetric << ", 2D " << c.layer2D);
		EXPECT_EQ(volume->filledFrame == context.frameNumber, c.filled);
		// Left unfilled, it is filled whole when clouds show again.
		EXPECT_EQ(volume->valid, c.filled);
	}
}

TEST_F(WeatherRendererTest, TheCloudCellGridIsTheCloudLayersGridAndVolume)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	clouds::CloudKeyframer &keyframer = *w.GetEnvironment()->cloudKeyframer;
	unsigned x = 0, y = 0, z = 0;
	keyframer.GetGridSize(x, y, z);
	scene::CloudCellGrid grid;
	const bool read = clouds::ReadCloudCellGrid(w, grid);
	EXPECT_EQ(grid.gridX, int(x));
	EXPECT_EQ(grid.gridY, int(y));
	EXPECT_EQ(grid.gridZ, int(z));
	const clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	EXPECT_EQ(grid.cloudBaseKm, k.cloudBase);
	EXPECT_EQ(grid.cloudHeightKm, k.cloudHeight);
	EXPECT_EQ(grid.cloudWidthKm, k.cloudWidth);
	EXPECT_EQ(grid.offset[0], keyframer.GetCloudOffset().x);
	EXPECT_TRUE(read);
	// The volume must hold one cell for each grid point. The product starts as size_t, so it is
	// not worked out in 32 bits on a 64-bit build.
	EXPECT_EQ(grid.cells.size(), size_t(x) * y * z);

	// Without a cloud layer there is nothing to read, and no cell is invented.
	clouds::Environment bare;
	// The pointer is kept aside and put back at the end, so that the environment is destroyed with
	// the keyframer it was built with.
	clouds::CloudKeyframer *layer = bare.cloudKeyframer;
	bare.cloudKeyframer = nullptr;
	BareWeatherRenderer none(&bare, &memory);
	EXPECT_FALSE(clouds::ReadCloudCellGrid(none, grid));
	// The same grid was filled by the read above, so a failed read has to empty it as well as
	// return false; otherwise the caller would go on with the old cells.
	EXPECT_TRUE(grid.cells.empty());
	bare.cloudKeyframer = layer;
}

TEST_F(WeatherRendererTest, TheTerrainsCloudShadowSpansTheCloudLayer)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	RenderView(w, clouds::kStandardRenderFlags);
	// Both structures are filled by FillTerrainLighting; the checks below read the shadow alone.
	terrain::AerialPerspective aerial;
	terrain::TerrainCloudShadow shadow;
	w.FillTerrainLighting(context.viewStruct, aerial, shadow);
	const clouds::CloudKeyframe &k = w.GetCloudKeyframer()->GetInterpolatedCloudKeyframe();
	const math::Vector3 corner = w.GetCloudKeyframer()->GetCloudCornerPos();
	// The layer's centre is the texture's centre, whatever the layer's width.
	const float centreX = corner.x + 500.0f * k.cloudWidth, centreY = corner.y + 500.0f * k.cloudWidth;
	// A point's place in the texture is its distance from the origin divided by the size. The
	// width is in kilometres and the corner in metres, so half the width is 500 times cloudWidth:
	// a layer 60 km wide has its centre 30000 m from the corner, and 30000 / 60000 is 0.5.
	EXPECT_NEAR((centreX - shadow.originMetres.x) / shadow.sizeMetres.x, 0.5f, 1e-4f);
	EXPECT_NEAR((centreY - shadow.originMetres.y) / shadow.sizeMetres.y, 0.5f, 1e-4f);
	// The size is the whole width in metres, so one texture covers the layer exactly once.
	EXPECT_FLOAT_EQ(shadow.sizeMetres.x, 1000.0f * k.cloudWidth);
}

TEST_F(WeatherRendererTest, AnEnvironmentWithoutASkyKeyframerUpdatesAndDraws)
{
	clouds::Environment environment;
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	sky::SkyKeyframer *sky = environment.skyKeyframer;
	// The sky is taken away after the restore, so the sub-renderers exist and have to cope with an
	// environment that has lost its sky keyframer.
	environment.skyKeyframer = nullptr;
	EXPECT_EQ(w.PreRenderUpdate(context, 1.0f), 2);
	w.ConnectSkyTextures();
	RenderView(w, clouds::kStandardRenderFlags);
	// Put back before the renderer and the environment are destroyed, which happens in that order
	// at the end of the test.
	environment.skyKeyframer = sky;
}

TEST_F(WeatherRendererTest, RenderBeforeTheFrameUpdateWarnsAndUpdatesEachTime)
{
	clouds::Environment environment;
	BareWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	test::StreamCapture err(std::cerr);
	// Two renders, and two warnings expected: the message comes each time and not just the first.
	for (int i = 0; i < 2; i++)
		RenderView(w, clouds::NoRenderFlags);
	EXPECT_EQ(test::CountOf(err.str(), "BaseWeatherRenderer::Render() called before PreRenderUpdate() - please call PreRenderUpdate once per frame."),
			  2);
	// Render's own update leaves the frame count at -1. That is why the second render still counts
	// as coming before PreRenderUpdate and warns again.
	EXPECT_EQ(w.GetFrameCount(), -1);
	EXPECT_EQ(w.PreRenderUpdate(context, 1.0f), 2);
	EXPECT_EQ(w.PreRenderUpdate(context, 2.0f), 3);
	w.InvalidateDeviceObjects();
	// Invalidation brings back the state before the first update.
	EXPECT_EQ(w.GetFrameCount(), -1);
}

TEST_F(WeatherRendererTest, AZeroViewportDrawsNothing)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	// The height stays at 32: one side of zero is enough for the whole render to be dropped.
	SetViewport(0, 32);
	const size_t before = platform.calls.size();
	test::StreamCapture err(std::cerr);
	RenderView(w, clouds::kStandardRenderFlags | clouds::Lightning | clouds::Precipitation);
	// Not a single call may be recorded, neither a clear nor a state change, although every kind
	// of drawing was asked for.
	EXPECT_EQ(platform.calls.size(), before);
	EXPECT_NE(err.str().find("Zero viewport size in Render"), std::string::npos);
}

TEST_F(WeatherRendererTest, FramebuffersLiveUntilRemovedOrStale)
{
	clouds::Environment environment;
	BareWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	w.PreRenderUpdate(context, 1.0f); // frame count 2
	// The first request for a view makes its framebuffer and later requests give the same one
	// back, so the pointer can be compared.
	clouds::TwoResFramebuffer *a = w.GetTwoResFramebuffer(1);
	EXPECT_EQ(w.GetTwoResFramebuffer(1), a);
	w.GetTwoResFramebuffer(2);
	w.GetTwoResFramebuffer(5);
	w.CleanUp(0); // made this frame: none is stale
	EXPECT_TRUE(w.HasView(1) && w.HasView(2) && w.HasView(5));
	w.PreRenderUpdate(context, 2.0f);
	// The count is now 3. View 5 is marked as completed in frame 3, while views 1 and 2 stay at
	// frame 2 and are one frame old.
	w.GetTwoResFramebuffer(5)->CompleteFrame(w.GetFrameCount());
	// An age of one frame is far below 1000, so all three views stay.
	w.CleanUp(1000);
	EXPECT_TRUE(w.HasView(1) && w.HasView(2) && w.HasView(5));
	w.CleanUp(0); // one of the two stale views a call
	// Which of the two goes first is left open, so the test adds them up instead of naming one.
	EXPECT_EQ(int(w.HasView(1)) + int(w.HasView(2)), 1);
	w.CleanUp(0);
	EXPECT_FALSE(w.HasView(1) || w.HasView(2));
	// View 5 was completed in the current frame, so its age of 0 does not exceed the limit of 0.
	EXPECT_TRUE(w.HasView(5));
	w.RemoveView(5);
	// View 7 was never made; removing an unknown view must do nothing.
	w.RemoveView(7);
	EXPECT_FALSE(w.HasView(5));
	w.GetTwoResFramebuffer(9);
	w.InvalidateDeviceObjects();
	EXPECT_FALSE(w.HasView(9));
}

// One composite per case, through the renderer, with the effect the build compiled.
TEST_F(WeatherRendererTest, CompositeGroupTechniqueAndPassFollowTheView)
{
	clouds::Environment environment;
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	ASSERT_NE(w.GetHdrEffect(), nullptr);
	ASSERT_NE(w.GetHdrEffect()->GetTechniqueGroupByName("composite_atmospherics"), nullptr) << "hdr.ekto not found";
	w.PreRenderUpdate(context, 1.0f);
	test::RecordingTexture depth, depthMS;
	// The two depth textures differ in their sample count alone, 1 here and 4 below. The composite
	// picks the msaa groups from that count.
	depth.ensureTexture2DSizeAndFormat(&platform, 64, 32, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 1, 0, false,
									   vec4(), 0.0f, 0);
	depthMS.ensureTexture2DSizeAndFormat(&platform, 64, 32, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 4, 0, false,
										 vec4(), 0.0f, 0);
	// The 2D layer's framebuffer drawn into: the techniques that read it.
	clouds::TwoResFramebuffer *fb = w.GetTwoResFramebuffer(3);
	ASSERT_TRUE(fb->GetFramebuffer(3)->ensureTextureArraySizeAndFormat(&platform, 8, 8, 1, 1, crossplatform::PixelFormat::RGBA_16_FLOAT, true,
																	   false, true));
	struct Case
	{
		RenderFlags flags;
		test::RecordingTexture *depth;
		float thresholdKm;
		bool lightpass, reverse, debug;
		const char *expected;
	};
	const RenderFlags blend = clouds::DepthBlending;
	// The group comes from the depth's samples and the threshold: four samples add msaa, a
	// threshold above 0 adds near_interp. A cubemap overrides both, so the row with depthMS and
	// 0.5 still gets composite_atmospherics_cubemap; debug also drops near_interp. A light pass
	// changes the technique. The pass is no_depth without depth blending, otherwise it follows the
	// view's depth direction.
	const Case cases[] = {
		{blend, &depth, 0.0f, false, true, false, "composite_atmospherics::main reverse_depth"},
		{blend, &depth, 0.0f, false, false, false, "composite_atmospherics::main forward_depth"},
		{clouds::NoRenderFlags, &depth, 0.0f, false, true, false, "composite_atmospherics::main no_depth"},
		{clouds::NoRenderFlags, nullptr, 0.0f, true, true, false, "composite_atmospherics::main_with_lightpass no_depth"},
		{blend, &depth, 0.5f, false, true, false, "composite_atmospherics_near_interp::main reverse_depth"},
		{blend, &depthMS, 0.0f, true, false, false, "composite_atmospherics_msaa::main_with_lightpass forward_depth"},
		{blend, &depthMS, 0.5f, false, true, false, "composite_atmospherics_msaa_near_interp::main reverse_depth"},
		{clouds::Cubemap, nullptr, 0.5f, true, true, false, "composite_atmospherics_cubemap::cubemap no_depth"},
		{clouds::Cubemap | blend, &depthMS, 0.5f, false, false, false, "composite_atmospherics_cubemap::cubemap forward_depth"},
		{blend, &depth, 0.5f, false, false, true, "composite_atmospherics::debug reverse_depth"},
	};
	for (const Case &c : cases)
	{
		// The id stays 3 in every row, so each composite reads the framebuffer prepared above and
		// only the depth direction changes.
		context.viewStruct = MakeView(3, c.reverse);
		w.SetCloudThresholdDistanceKm(c.thresholdKm);
		w.compositeDebugMode = c.debug;
		const size_t before = platform.calls.size();
		const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
		w.CompositeAtmospherics(context, &context.viewStruct, c.flags, 2.0f, 0.5f, clouds::Has(c.flags, blend), c.depth, &region, c.lightpass,
								nullptr);
		const std::vector<std::string> quads = QuadsFrom(before);
		// Exactly one quad makes a composite. The check stops the test on failure, because the
		// next line reads the first element.
		ASSERT_EQ(quads.size(), 1u) << c.expected;
		EXPECT_EQ(quads[0], c.expected);
	}
	// Both cloud framebuffers cleared (no layer drawn since): the composite
	// leaves the clouds out, unless a light pass was drawn or either holds
	// clouds again; the 2D layer's read, while its framebuffer stays cleared.
	fb->EnsureFramebufferCleared(context, 0);
	fb->EnsureFramebufferCleared(context, 3);
	const struct
	{
		// The framebuffer marked as drawn before the composite, or -1 for none: 0 for the
		// volumetric clouds, 3 for the 2D layer. Marks are not taken back between rows, so the
		// order counts: from the fourth row on 0 holds clouds, and in the last row both do, which
		// gives plain main again.
		int drawnInto;
		test::RecordingTexture *depth;
		// With no clouds to composite the threshold has no effect: the first row sets 0.5 and
		// still gets the plain group, while the fifth, with clouds, gets near_interp.
		float thresholdKm;
		bool lightpass;
		const char *expected;
	} clearedCases[] = {
		{-1, &depth, 0.5f, false, "composite_atmospherics::main_without_clouds reverse_depth"},
		{-1, &depthMS, 0.0f, false, "composite_atmospherics_msaa::main_without_clouds reverse_depth"},
		{-1, &depth, 0.0f, true, "composite_atmospherics::main_with_lightpass_without_2d reverse_depth"},
		{0, &depth, 0.0f, false, "composite_atmospherics::main_without_2d reverse_depth"},
		{0, &depthMS, 0.5f, true, "composite_atmospherics_msaa_near_interp::main_with_lightpass_without_2d reverse_depth"},
		{3, &depth, 0.0f, false, "composite_atmospherics::main reverse_depth"},
	};
	for (const auto &c : clearedCases)
	{
		context.viewStruct = MakeView(3, true);
		w.SetCloudThresholdDistanceKm(c.thresholdKm);
		w.compositeDebugMode = false;
		if (c.drawnInto >= 0)
			fb->SetFramebufferCleared(c.drawnInto, false);
		const size_t before = platform.calls.size();
		const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
		w.CompositeAtmospherics(context, &context.viewStruct, blend, 2.0f, 0.5f, true, c.depth, &region, c.lightpass, nullptr);
		const std::vector<std::string> quads = QuadsFrom(before);
		ASSERT_EQ(quads.size(), 1u) << c.expected;
		EXPECT_EQ(quads[0], c.expected);
	}
	// The view's scattering volume written this frame with god rays: the
	// air and its god rays come from it; written in an earlier frame (or
	// read by a cubemap face), the fades give the air.
	sky::ScatteringVolume *volume = w.GetAtmosphericsRenderer()->GetScatteringVolume(3);
	ASSERT_NE(volume, nullptr);
	// This test never renders the view, so the volume has not been filled. Its textures are sized
	// and its fields set by hand to look like a fill with god rays.
	volume->worldspaceInscatterTexture->ensureTexture3DSizeAndFormat(&platform, 8, 8, 8, crossplatform::PixelFormat::R11G11B10_FLOAT, true,
																	  1, false);
	volume->lightspaceGodraysTexture->ensureTexture3DSizeAndFormat(&platform, 8, 8, 8, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1,
																	false);
	volume->godrays = true;
	// A threshold of 0 keeps the near_interp groups out of the names below.
	w.SetCloudThresholdDistanceKm(0.0f);
	context.viewStruct = MakeView(3, true);
	// Both cloud framebuffers are still marked as drawn by the table above, so no name here says
	// without_clouds or without_2d. Moving this block ahead of that one would change the expected
	// names.
	const struct
	{
		int64_t filledFrame;
		RenderFlags flags;
		bool lightpass;
		const char *expected;
	} volumeCases[] = {
		{context.frameNumber, blend, false, "composite_atmospherics::main_with_godrays reverse_depth"},
		{context.frameNumber, blend, true, "composite_atmospherics::main_with_lightpass_godrays reverse_depth"},
		{context.frameNumber - 1, blend, false, "composite_atmospherics::main reverse_depth"},
		{context.frameNumber, clouds::Cubemap, false, "composite_atmospherics_cubemap::cubemap no_depth"},
	};
	for (const auto &c : volumeCases)
	{
		volume->filledFrame = c.filledFrame;
		w.compositeDebugMode = false;
		const size_t before = platform.calls.size();
		const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
		w.CompositeAtmospherics(context, &context.viewStruct, c.flags, 2.0f, 0.5f, clouds::Has(c.flags, blend), &depth, &region, c.lightpass,
								nullptr);
		const std::vector<std::string> quads = QuadsFrom(before);
		ASSERT_EQ(quads.size(), 1u) << c.expected;
		EXPECT_EQ(quads[0], c.expected);
		// The constant has to agree with the chosen technique: it is 1 for a volume filled in this
		// frame and 0 for the row one frame behind. A cubemap gets 0 even with a fresh volume.
		const bool fromVolume = c.filledFrame == context.frameNumber && !clouds::Has(c.flags, clouds::Cubemap);
		EXPECT_EQ(w.GetHdrConstants().useScatteringVolume, fromVolume ? 1.0f : 0.0f) << c.expected;
	}
	// Without god rays the volume holds the fades' air on a coarser grid: the fades give it.
	volume->filledFrame = context.frameNumber;
	// The fill is current again, so the missing god rays are the one reason left for turning the
	// volume down.
	volume->godrays = false;
	const vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
	const size_t before = platform.calls.size();
	w.CompositeAtmospherics(context, &context.viewStruct, blend, 2.0f, 0.5f, true, &depth, &whole, false, nullptr);
	EXPECT_EQ(QuadsFrom(before), std::vector<std::string>{"composite_atmospherics::main reverse_depth"});
	EXPECT_EQ(w.GetHdrConstants().useScatteringVolume, 0.0f);

	// The technique with god rays exists beside each main one.
	for (const char *g : {"composite_atmospherics", "composite_atmospherics_near_interp", "composite_atmospherics_msaa",
						  "composite_atmospherics_msaa_near_interp"})
		for (const char *t : {"main_with_godrays", "main_with_lightpass_godrays"})
			for (const char *p : {"reverse_depth", "forward_depth", "no_depth"})
			{
				// Four groups, two techniques and three passes make 24 lookups. The composites
				// above reach few of these, so a variant left out of the compiled effect would
				// show up here first.
				crossplatform::EffectTechnique *tech = w.GetHdrEffect()->GetTechniqueGroupByName(g)->GetTechniqueByName(t);
				ASSERT_NE(tech, nullptr) << g << " " << t;
				EXPECT_NE(tech->GetPass(p), nullptr) << g << " " << t << " " << p;
			}
	EXPECT_NE(w.GetHdrEffect()->GetTechniqueByName("cubemap_to_screenspace_visibility"), nullptr);
}

TEST_F(WeatherRendererTest, CompositeWritesItsConstants)
{
	clouds::Environment environment;
	environment.Update();
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	w.PreRenderUpdate(context, 1.0f);
	w.SetCloudThresholdDistanceKm(3.0f);
	// The region goes in as (x, y, width, height) and is stored with the size first: x 0.25, y
	// 0.5, width 0.5 and height 0.25 become (0.5, 0.25, 0.25, 0.5). The stored order differs from
	// the input, so a plain copy would fail.
	const vec4 region(0.25f, 0.5f, 0.5f, 0.25f);
	const vec3 colour(0.5f, 0.25f, 2.0f);
	w.CompositeAtmospherics(context, &context.viewStruct, clouds::NoRenderFlags, 2.0f, 0.5f, false, nullptr, &region, false, &colour);
	const crossplatform::HdrConstants &c = w.GetHdrConstants();
	const float maxKm = environment.skyKeyframer->GetMaxDistanceKm();
	EXPECT_EQ(c.exposure, 2.0f);
	EXPECT_EQ(c.gamma, 0.5f);
	EXPECT_EQ(c.viewRegion, vec4(0.5f, 0.25f, 0.25f, 0.5f)); // (width, height, x, y)
	// The threshold is stored as a fraction of the farthest distance: 3 km out of 300 km, for
	// example, would be 0.01.
	EXPECT_FLOAT_EQ(c.nearInterpolation, 3.0f / maxKm);
	EXPECT_EQ(c.maxDistanceKm, maxKm);
	// No depth texture was given, and that counts as one sample.
	EXPECT_EQ(c.numSamples, 1);
	EXPECT_EQ(c.compositionVector, colour);
	EXPECT_EQ(c.cameraPosition, context.viewStruct.cam_pos);
	EXPECT_EQ(c.tanHalfFov.x, context.viewStruct.frustum.tanHalfHorizontalFov);
	// The light of the phase function is the sun's or the moon's direction.
	EXPECT_NEAR(c.directionToLight.x * c.directionToLight.x + c.directionToLight.y * c.directionToLight.y +
					c.directionToLight.z * c.directionToLight.z,
				1.0f, 1e-4f);
}

TEST_F(WeatherRendererTest, APassAfterTranslucentGeometryDrawsNoSkyOrClouds)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	const size_t before = platform.calls.size();
	RenderView(w, clouds::Lightning | clouds::Precipitation);
	// With neither sky nor clouds in the flags, even the composite is left out, so what is already
	// in the target is not covered.
	EXPECT_EQ(platform.calls.size(), before);
	EXPECT_FALSE(w.HasView(3)); // no framebuffer without amortization
}

TEST_F(WeatherRendererTest, BothEyesWithoutTargetViewportsCompositeIntoEachHalf)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	// A viewport 64 wide splits into two eyes of 32, the left starting at x 0 and the right at x
	// 32, both checked below.
	SetViewport(64, 32);
	const size_t before = platform.calls.size();
	// No viewport arrays at all: the eyes are the halves of the current viewport.
	RenderView(w, clouds::SkyAndClouds | clouds::BothEyes);
	std::vector<crossplatform::Viewport> composites;
	for (size_t i = before; i < platform.calls.size(); i++)
	{
		const test::RecordedCall &c = platform.calls[i];
		const crossplatform::EffectPass *p = c.state.currentEffectPass;
		// Searching backwards from position 0 can match at the very start alone, so this asks
		// whether the name begins with the prefix. It takes in every composite group, whichever
		// one the renderer picks.
		if (c.kind == "DrawQuad" && p && p->technique && p->technique->name.rfind("composite_atmospherics", 0) == 0)
			composites.push_back(c.targets.viewport);
	}
	ASSERT_EQ(composites.size(), 2u);
	EXPECT_EQ(composites[0].x, 0);
	EXPECT_EQ(composites[0].w, 32);
	EXPECT_EQ(composites[1].x, 32);
	EXPECT_EQ(composites[1].w, 32);
	// The renderer narrows the viewport for each eye and has to put the full one back, or whatever
	// is drawn next would land in the right half.
	const crossplatform::Viewport after = platform.GetViewport(context, 0);
	EXPECT_EQ(after.w, 64);
	EXPECT_EQ(after.h, 32);
}

TEST_F(WeatherRendererTest, SaveCubemapCompositesSixFacesAndSavesThem)
{
	BaseWeatherRenderer &w = UpdatedRenderer();
	const size_t before = platform.calls.size();
	w.SaveCubemap(&platform, "weather-cube.hdr", 1.0f, 1.0f);
	int composites = 0;
	for (size_t i = before; i < platform.calls.size(); i++)
	{
		const crossplatform::EffectPass *p = platform.calls[i].state.currentEffectPass;
		// The condition is worked out first and added as 0 or 1. A null pass or technique ends it
		// before the name is read.
		composites += platform.calls[i].kind == "DrawQuad" && p && p->technique && p->technique->name.rfind("composite_atmospherics", 0) == 0;
	}
	// One composite for each face of the cube.
	EXPECT_EQ(composites, 6);
	// Find gives the index of the recorded call, so a result of 0 or more means that the file was
	// saved under the name asked for.
	EXPECT_GE(platform.Find("SaveTexture weather-cube.hdr"), 0);
}

// The planet's ground is no celestial: every cube draws it, also one too
// small for the celestials, and so does every view that asks for its
// background, with the celestials switched off too; a view drawn without
// its background keeps the target's own.
TEST_F(WeatherRendererTest, TheGroundLiesUnderEveryCubeAndEveryViewWithItsBackground)
{
	clouds::Environment environment;
	environment.Update();
	BaseWeatherRenderer w(&environment, nullptr);
	w.RestoreDeviceObjects(&platform);
	struct Case
	{
		const char *what;
		clouds::RenderFlags flags;
		bool celestials;
		int grounds;
	};
	// The cube row does not set CosmicBackground and still expects the ground, while the plain
	// view without that flag expects none. The counts are exact, so drawing the ground twice would
	// fail as well.
	const Case cases[] = {
		{"a view with its background", clouds::SkyAndClouds | clouds::CosmicBackground, true, 1},
		{"the same with the celestials off", clouds::SkyAndClouds | clouds::CosmicBackground, false, 1},
		{"a small cube: no celestials", clouds::SkyAndClouds | clouds::Cubemap, true, 1},
		{"a view without its background", clouds::SkyAndClouds, true, 0},
	};
	for (const Case &c : cases)
	{
		// One renderer serves all the rows, so the switch is set in each of them, or the second
		// row's setting would carry over into the third.
		w.SetShowCelestials(c.celestials);
		w.PreRenderUpdate(context, 1.0f);
		const size_t before = platform.calls.size();
		RenderView(w, c.flags);
		const std::vector<std::string> quads = QuadsFrom(before);
		// Its loss from the tables or, where the view's fade holds them, from the fade.
		const auto drawn = [&](const char *quad) { return std::count(quads.begin(), quads.end(), quad); };
		// The ground is drawn by one of two techniques depending on where its loss comes from.
		// Adding the counts accepts either but not both at once.
		EXPECT_EQ(drawn("ground depth_test") + drawn("ground_from_fade depth_test"), c.grounds) << c.what;
	}
}
