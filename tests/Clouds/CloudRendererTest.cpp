// The cloud renderer on the recording platform: its objects and states, the
// sizes and formats of its textures, the ring of keyframe volumes and the
// combined-volume mix, the constants it fills (step counts, drift, the
// shadow's fields), point-light expiry, the rain map's redraws and the
// guards on host input.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/GridSizeInterface.h"
#include "CrossPlatform/EffectFixtures.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/AtmosphericsMaths.h"
#include "support/CloudViewSetUp.h"
#include "support/FixedSkyInterface.h"
#include "support/RecordingRendererFixture.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace vanto;
using clouds::BaseCloudRenderer;
using clouds::CloudConstants;
using clouds::CloudPerViewConstants;
using crossplatform::int3;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;
using test::RecordedCall;
using test::RecordingTexture;

namespace
{
	// The compiled "clouds" effect's table, as the effect compiler writes it.
	const char *const kCloudsEffect = "SamplerState cloudSamplerState 7,LINEAR,WRAP,WRAP,CLAMP\n"
									  "texture cloudDensity 3d read 0\n"
									  "texture cloudDensity2 3d read 1\n"
									  "texture noiseTexture3D 3d read 2\n"
									  "texture rainMapTexture 2d read 9\n"
									  "texture outputTexture3d 3d read_write 1000\n"
									  "{\n"
									  "\ttechnique mix_clouds\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tcompute: mix.spv(main), c:(9,13) t:(0,1) u:(1000)\n\t\t}\n\t}\n"
									  "\ttechnique cloud_mip\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tcompute: mip.spv(main), t:(0) u:(1000)\n\t\t}\n\t}\n"
									  "\ttechnique cloud_shadow\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: quad.spv(main)\n\t\t\tpixel: shadow.spv(main), c:(9,13) t:(0) s:(7)\n\t\t}\n\t}\n"
									  "\ttechnique alt_cloud_shadow\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: quad.spv(main)\n\t\t\tpixel: alt.spv(main), c:(9,13) t:(0) s:(7)\n\t\t}\n\t}\n"
									  "\ttechnique rain_map\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: quad.spv(main)\n\t\t\tpixel: rain.spv(main), c:(9,13) t:(0) s:(7)\n\t\t}\n\t}\n"
									  "\ttechnique cross_section\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: rect.spv(main), c:(7)\n\t\t\tpixel: section.spv(main), c:(9,13) t:(0) s:(7)\n\t\t}\n\t}\n"
									  "\ttechnique show_3d_noise\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: rect.spv(main), c:(7)\n\t\t\tpixel: noise.spv(main), t:(2) s:(5)\n\t\t}\n\t}\n"
									  "\ttechnique show_shadow\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: rect.spv(main), c:(7)\n\t\t\tpixel: map.spv(main), t:(9) s:(1)\n\t\t}\n\t}\n"
									  "\ttechnique cloud_placement_volume\n\t{\n\t\tpass p0\n\t\t{\n"
									  "\t\t\tvertex: box.spv(main), c:(7)\n\t\t\tpixel: colour.spv(main), c:(7)\n\t\t}\n\t}\n"
									  "}\n";

	// Fixture of the renderer tests. The numbers expected below follow from its 64 x 32 x 16 grid
	// and its layer 20 km wide and 4 km high, so a change to either moves many of them. The
	// keyframer is declared before the renderer, which takes its address, so it is made first and
	// destroyed last.
	struct CloudRendererTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			UseEffect("clouds", kCloudsEffect);
			context.frameNumber = 1;
			keyframer.GetCloudGridSizeInterface()->SetGridSize(64, 32, 16);
			// Most tests write straight into the interpolated keyframe through this reference
			// instead of making keyframes, and count on the values staying there from one frame to
			// the next.
			clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
			kf.cloudWidth = 20.0f;
			kf.cloudHeight = 4.0f;
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			// The renderer's device objects were made on the base fixture's platform, so they are
			// let go before the base fixture tears down.
			renderer.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		// Runs one frame: the update, then the shadow. Without an argument each frame passes the
		// same real time, so the clock stands still between frames and a test sees only the
		// changes it makes itself.
		void Frame(float realTime = 1.0f)
		{
			renderer.PreRenderUpdate(context, realTime);
			renderer.RenderCloudShadow(context);
			// Advanced after both calls, so that the update and the shadow of one frame see the
			// same number; the first frame is number 1, from SetUp.
			context.frameNumber++;
		}

		// The texture a recorded call drew into, taken from its first colour target. The cast
		// relies on the textures of this platform being RecordingTextures.
		static RecordingTexture *Target(const RecordedCall &c) { return static_cast<RecordingTexture *>(c.targets.textureTargets[0].texture); }

		// Sizes the two ring slots that the mix reads, as the generator would.
		void FillRing()
		{
			unsigned w, l, h;
			keyframer.GetGridSize(w, l, h);
			// The two slots are the current one and the next in the ring of three: at cycle 2 they
			// are slots 2 and 0. Only sizes are given, no texels, which is enough for the mix to
			// run; before this call it does not.
			for (int i = 0; i < 2; i++)
				renderer.GetRingTexture((renderer.GetTextureCycle() + i) % 3)
					->ensureTexture3DSizeAndFormat(&platform, int(w), int(l), int(h), PixelFormat::RGBA_8_UNORM, true, 1, false);
		}

		test::FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, false};
		test::UploadedVolumesRenderer renderer{&keyframer, nullptr};
	};
}

// Checks what a restore alone has made, with no frame run. The constant buffers' names, slots and
// byte sizes are pinned, so a field added to one of the structs that changes its size fails here.
TEST_F(CloudRendererTest, RestoreMakesTheRingTheStatesAndLinksTheFourConstantBuffers)
{
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(renderer.GetRingTexture(i)->GetName(), "Clouds: " + std::to_string(i));
	EXPECT_EQ(renderer.GetCloudTexture()->GetName(), "Clouds: Interpolated 3D Cloud");
	EXPECT_EQ(renderer.GetCloudShadowTexture()->GetName(), "Clouds: shadow_fb");
	EXPECT_EQ(renderer.GetRainMapTexture()->GetName(), "Clouds: rain_map");
	ASSERT_NE(renderer.GetEffect(), nullptr);

	// What one constant buffer must be linked as: its block's name, its binding slot and the size
	// in bytes of its platform buffer.
	struct Link
	{
		crossplatform::ConstantBufferBase *buffer;
		const char *name;
		int slot;
		size_t bytes;
	};
	const Link links[] = {{&renderer.GetCloudConstants(), "CloudConstants", 9, 320},
						  {&renderer.GetCloudLightpassConstants(), "CloudLightpassConstants", 10, 48},
						  {&renderer.GetCloudStaticConstants(), "CloudStaticConstants", 12, 384},
						  {&renderer.GetCloudPerViewConstants(), "CloudPerViewConstants", 13, 480}};
	for (const Link &l : links)
	{
		auto *cb = static_cast<test::RecordingPlatformConstantBuffer *>(l.buffer->GetPlatformConstantBuffer());
		ASSERT_NE(cb, nullptr) << l.name;
		// Checked before back() is used below, which has no meaning on an empty list. Only the
		// last link is compared, so linking a buffer more than once does no harm.
		ASSERT_FALSE(cb->links.empty()) << l.name;
		EXPECT_EQ(cb->links.back().name, l.name);
		EXPECT_EQ(cb->links.back().bindingIndex, l.slot);
		EXPECT_EQ(cb->size, l.bytes) << l.name;
	}

	// Two blend states: colour = source + destination x source alpha,
	// alpha = destination x source alpha; all channels, then colour only.
	std::vector<crossplatform::RenderStateDesc> blends;
	// The platform keeps created states of every type in one list, so the blend states are picked
	// out, in the order they were made. That order matters below: the first must write all
	// channels and the second colour only.
	for (const auto &d : platform.createdStates)
		if (d.type == crossplatform::RenderStateType::BLEND)
			blends.push_back(d);
	ASSERT_EQ(blends.size(), 2u);
	for (int i = 0; i < 2; i++)
	{
		const crossplatform::RTBlendDesc &rt = blends[size_t(i)].blend.RenderTarget[0];
		EXPECT_TRUE(blends[size_t(i)].blend.IndependentBlendEnable);
		EXPECT_EQ(rt.SrcBlend, crossplatform::BlendOption::ONE);
		EXPECT_EQ(rt.DestBlend, crossplatform::BlendOption::SRC_ALPHA);
		EXPECT_EQ(rt.SrcBlendAlpha, crossplatform::BlendOption::ZERO);
		EXPECT_EQ(rt.DestBlendAlpha, crossplatform::BlendOption::SRC_ALPHA);
		// The mask has one bit a channel: 15 is 1 + 2 + 4 + 8, red to alpha, and 7 leaves out the
		// 8 of alpha.
		EXPECT_EQ(rt.RenderTargetWriteMask, i == 0 ? 15 : 7);
	}

	// The static constants: each cube face's inverse view-projection, negated.
	math::Matrix4x4 face2;
	// Face 2 stands for the others. The comparison is exact, which holds as long as the renderer's
	// matrices come out the same as this function's, sign apart.
	crossplatform::GetCubeInvViewProjMatrix(face2, 2, true, false);
	for (int k = 0; k < 16; k++)
		EXPECT_EQ(renderer.GetCloudStaticConstants().faceInvViewProj[2].m[k], -face2.m[k]);
}

// The sizes have three sources: the shadow map takes the keyframer's shadow size, the combined
// volume takes the grid, and the rain map's 32 x 16 is half of the grid's 64 x 32 each way.
TEST_F(CloudRendererTest, TexturesTakeTheLayersSizesAndFormats)
{
	// Set before the frame, because the textures are sized while a frame runs, not when a setting
	// changes.
	keyframer.SetShadowTextureSize(32);
	Frame();
	struct Expected
	{
		crossplatform::Texture *texture;
		int width, length, depth;
		PixelFormat format;
		bool renderTarget, computable;
	};
	const Expected expected[] = {
		{renderer.GetCloudShadowTexture(), 32, 32, 1, PixelFormat::RGBA_32_FLOAT, true, false},
		{renderer.GetRainMapTexture(), 32, 16, 1, PixelFormat::RGBA_8_UNORM, true, false},
		{renderer.GetCloudTexture(), 64, 32, 16, PixelFormat::RGBA_8_UNORM, false, true},
	};
	for (const Expected &e : expected)
	{
		SCOPED_TRACE(e.texture->GetName());
		EXPECT_TRUE(e.texture->IsValid());
		EXPECT_EQ(e.texture->GetWidth(), e.width);
		EXPECT_EQ(e.texture->GetLength(), e.length);
		EXPECT_EQ(e.texture->GetDepth(), e.depth);
		EXPECT_EQ(e.texture->GetFormat(), e.format);
		EXPECT_EQ(e.texture->GetMipCount(), 1);
		EXPECT_EQ(e.texture->IsComputable(), e.computable);
	}

	// A grid of no cells leaves the volume as it was.
	keyframer.GetCloudGridSizeInterface()->SetGridSize(16, 16, 8);
	// The smaller grid reaches the volume in the next frame, which shrinks it from 64 x 32 x 16 to
	// 16 wide and 8 deep.
	Frame();
	EXPECT_EQ(renderer.GetCloudTexture()->GetWidth(), 16);
	EXPECT_EQ(renderer.GetCloudTexture()->GetDepth(), 8);
}

// Tests the step count first as a static function of its inputs and then through a view's
// constants, where the slice count comes from the view's entry or from the keyframer's default.
TEST_F(CloudRendererTest, SliceCountsAreCappedAndTheStepCountFollowsTheLayer)
{
	renderer.SetNumSlices(3, 300);
	// A count over 255 is stored as 255. A view that was never given a count reads as 0, and it is
	// this missing entry that sends the constants to the default further down.
	EXPECT_EQ(renderer.GetNumSlices(3), 255);
	EXPECT_EQ(renderer.GetNumSlices(4), 0) << "no entry";

	// Width 20 km on 64 cells, height 4 km on 16 layers: h = 0.203125 km,
	// 19 layers; 200 slices give 38 steps, 208 give 39, raised to even.
	struct Case
	{
		int slices;
		float widthKm, heightKm;
		int expected;
	};
	// With h = 0.203125 km the layer holds 4 / 0.203125 = 19.7 steps of height, cut to 19. The two
	// slice counts lie on either side of the rounding: 38 is even already and stays, while 39 goes
	// up to 40.
	const Case cases[] = {{200, 20.0f, 4.0f, 38}, {208, 20.0f, 4.0f, 40}};
	for (const Case &c : cases)
	{
		vec3 scales;
		EXPECT_EQ(BaseCloudRenderer::GetRaytraceStepCount(c.slices, c.widthKm, c.heightKm, 64, 16, &scales), c.expected) << c.slices;
		EXPECT_FLOAT_EQ(scales.x, 0.203125f);
		EXPECT_FLOAT_EQ(scales.z, 0.203125f);
	}
	// A layer of no height has no layers to divide by.
	const int flat = BaseCloudRenderer::GetRaytraceStepCount(200, 20.0f, 0.0f, 64, 16, nullptr);
	// Only the sign and the evenness are fixed for a flat layer, not a particular count. The null
	// argument shows that a caller who does not want the scales need not take them.
	EXPECT_GT(flat, 0);
	EXPECT_EQ(flat % 2, 0);

	// Through the view: the stored count, or the keyframer's without one.
	crossplatform::ViewStruct view;
	view.view_id = 3;
	view.proj = crossplatform::MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 0.0f);
	view.view.Identity();
	crossplatform::ViewStruct::Init(view);
	CloudPerViewConstants pv;
	// The fixture's grid and layer are those of the cases above, so 208 slices must give 40 steps
	// again. The id must be the one in the view, or the default would be used.
	renderer.SetNumSlices(3, 208);
	renderer.SetCloudPerViewConstants(pv, view, 1.0f, nullptr, nullptr, nullptr);
	EXPECT_EQ(pv.stepCount, 40);
	// View 4 has no stored count. The default is set to 200, not 208, so that 38 steps can only
	// come from the default and not from view 3's entry.
	view.view_id = 4;
	keyframer.SetDefaultNumSlices(200);
	renderer.SetCloudPerViewConstants(pv, view, 1.0f, nullptr, nullptr, nullptr);
	EXPECT_EQ(pv.stepCount, 38);
}

// A null amortization record must clear its fields rather than skip them, since the constants may
// still hold what an earlier view wrote there.
TEST_F(CloudRendererTest, AmortizationFieldsAreZeroWithoutARecord)
{
	crossplatform::ViewStruct view;
	view.proj = crossplatform::MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 0.0f);
	view.view.Identity();
	crossplatform::ViewStruct::Init(view);
	CloudPerViewConstants pv;
	// Every byte is set, so the integers start as -1 and the floats as NaN; a field the renderer
	// forgot to write would fail the comparisons instead of passing as a zero by luck.
	std::memset(static_cast<void *>(&pv), 0xff, sizeof(pv));
	renderer.SetCloudPerViewConstants(pv, view, 2.0f, nullptr, nullptr, nullptr);
	EXPECT_EQ(pv.jitterOffset, crossplatform::int3(0, 0, 0));
	EXPECT_EQ(pv.amortizationScale, crossplatform::int3(0, 0, 0));
	EXPECT_EQ(pv.scatteringMatrix, crossplatform::mat4());
	EXPECT_EQ(pv.exposure, 2.0f);

	// With a record, the scale and the jitter must be exactly the record's own, whatever cell the
	// amortization of 4 works out to.
	clouds::AmortizationStruct amortization;
	amortization.SetAmortization(4);
	renderer.SetCloudPerViewConstants(pv, view, 2.0f, nullptr, nullptr, &amortization);
	EXPECT_EQ(pv.amortizationScale, amortization.GetScale());
	EXPECT_EQ(pv.jitterOffset, amortization.GetJitterOffset());
}

// Both lights are set before the first frame and so reach the age limit together, but an update
// removes one light at most: the eighth update takes light 1 and the ninth takes light 2.
TEST_F(CloudRendererTest, PointLightsExpireOneAFrameAfterEightUpdatesWithoutRefresh)
{
	renderer.SetPointSource(1, vec3(), 1.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
	renderer.SetPointSource(2, vec3(), 1.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
	for (int i = 0; i < 7; i++)
		Frame();
	EXPECT_EQ(renderer.GetPointSourceCount(), 2) << "seven updates: both still there";
	Frame();
	EXPECT_EQ(renderer.GetPointSourceCount(), 1) << "the eighth drops one";
	EXPECT_FALSE(renderer.HasPointSource(1));
	Frame();
	EXPECT_EQ(renderer.GetPointSourceCount(), 0);

	// A refreshed light stays.
	renderer.SetPointSource(3, vec3(), 1.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
	// Twenty updates is well past the limit of eight. The light is set again before each one, so
	// its age never builds up.
	for (int i = 0; i < 20; i++)
	{
		renderer.SetPointSource(3, vec3(), 1.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
		Frame();
	}
	EXPECT_TRUE(renderer.HasPointSource(3));
}

// Follows the accumulated wind offset through a clock that runs, stands still, steps back and
// restarts. The offset grows by velocity times the forward step since the last call, so the order
// and the times of these calls are what is tested.
TEST_F(CloudRendererTest, DriftIntegratesTheWindOverRealTimeAndStopsWithTheClock)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.windSpeed = 10.0f;
	kf.windDirection = 0.5f;
	kf.churn = 2.0f;
	// The expected velocity in km/s: across, 0.001 x churn x wind speed, here 0.02, split by sine
	// and cosine of the direction; upward, 0.005 x churn, here 0.01 whatever the wind.
	const vec3 v(0.001f * 2.0f * 10.0f * std::sin(0.5f), 0.001f * 2.0f * 10.0f * std::cos(0.5f), 0.005f * 2.0f);
	CloudConstants cc;
	// The drift counts from time zero, so the first call already moves the clouds by 10 s of wind
	// and the second by 2.5 s more: 12.5 s in all, or 0.125 km of rise.
	renderer.SetCloudConstants(cc, 10.0f);
	renderer.SetCloudConstants(cc, 12.5f);
	vec3 w = renderer.GetWindOffset();
	EXPECT_NEAR(w.x, v.x * 12.5f, 1e-5f);
	EXPECT_NEAR(w.y, v.y * 12.5f, 1e-5f);
	EXPECT_NEAR(w.z, v.z * 12.5f, 1e-5f);
	// A clock that stands still or is set back holds the clouds still, and
	// the clouds move on with it from where it was set back to.
	renderer.SetCloudConstants(cc, 12.5f);
	// A step back adds nothing, but 11.0 becomes the time that the next step is measured from. The
	// call at 13.5 therefore adds 2.5 s, not 1.0, which makes 15.0 s of drift in all.
	renderer.SetCloudConstants(cc, 11.0f);
	EXPECT_NEAR(renderer.GetWindOffset().z, v.z * 12.5f, 1e-5f);
	renderer.SetCloudConstants(cc, 13.5f);
	EXPECT_NEAR(renderer.GetWindOffset().z, v.z * 15.0f, 1e-5f);
	// The animation phase follows the clock itself and not the accumulated drift: 0.3 x 13.5 =
	// 4.05, where 15 s of drift would give 4.5.
	EXPECT_FLOAT_EQ(cc.animationPhase, 0.3f * 13.5f);
	// A host clock that restarts after a day: the clouds go on at once.
	renderer.SetCloudConstants(cc, 86400.0f);
	// Read after the long step, so that the check below sees only what comes after the restart.
	// The call at 0.01 adds nothing and the one at 0.51 adds half a second, 0.005 km of rise.
	const float afterDay = renderer.GetWindOffset().z;
	renderer.SetCloudConstants(cc, 0.01f);
	renderer.SetCloudConstants(cc, 0.51f);
	// The tolerance is wider than above because the offset is now near 864 km, where neighbouring
	// floats lie about 0.00006 km apart.
	EXPECT_NEAR(renderer.GetWindOffset().z - afterDay, v.z * 0.5f, 1e-3f);
}

// The offset of the noise must keep its precision however far the clouds have drifted. Without
// wrapping, 18,144 km x 0.005 would be 90.7, where a float steps by about 0.0000076, more than
// half of the 0.0000125 that one frame moves it.
TEST_F(CloudRendererTest, DriftStaysSmoothAfterWeeksOfRealTime)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.windSpeed = 10.0f;
	kf.windDirection = 0.0f;
	kf.churn = 1.0f;
	kf.fractalWavelength = 2000.0f;
	// The wavelength of 2000 m is the 2.0 km in the divisor. A quarter of a second then moves the
	// noise by 0.0000125 across and 0.00000625 up.
	const double noiseScale = 0.01 / 2.0;
	const double expected[2] = {0.001 * 10.0 * 0.25 * noiseScale, 0.005 * 0.25 * noiseScale};
	CloudConstants cc;
	renderer.SetCloudConstants(cc, 0.0f);
	// Three weeks: about 18,000 km of drift and 9,000 km of rise.
	const float start = 3.0f * 7.0f * 86400.0f;
	// One call covers the three weeks in a single step, which puts the whole drift in place before
	// the small steps are measured.
	renderer.SetCloudConstants(cc, start);
	// Steps of a quarter of a second, which a float of this size holds exactly.
	for (int frame = 1; frame <= 8; ++frame)
	{
		const vec3 last = cc.noiseOffset;
		renderer.SetCloudConstants(cc, start + float(frame) * 0.25f);
		// The difference is taken in double, and its nearest whole number is removed in the check,
		// because a shift of the offset by whole units is allowed: only the fractional movement
		// has to be smooth. A wind direction of 0 puts all the drift across on y, so x is not
		// measured.
		const double moved[2] = {cc.noiseOffset.y - last.y, cc.noiseOffset.z - last.z};
		for (int i = 0; i < 2; ++i)
			EXPECT_NEAR(moved[i] - std::round(moved[i]), expected[i], 0.05 * expected[i]) << "frame " << frame << ", axis " << i;
	}
}

// The time has to stay in double all the way to the step between two calls. Rounded to float, the
// four millisecond steps below would all fall on the same value and the clouds would stand still.
TEST_F(CloudRendererTest, AMillisecondAfterThreeWeeksDriftsTheCloudsByAMillisecondsWind)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.windSpeed = 100.0f;
	kf.windDirection = 0.0f;
	kf.churn = 10.0f; // 1 km/s across and 0.05 km/s up
	kf.fractalWavelength = 100.0f;
	// A wavelength of 100 m is 0.1 km, so the noise scale is 0.1, and a millisecond moves the
	// offset by 0.0001 across and 0.000005 up.
	const double noiseScale = 0.01 / 0.1;
	const double expected[2] = {1.0 * 0.001 * noiseScale, 0.05 * 0.001 * noiseScale};
	CloudConstants cc;
	// Three weeks of real time, where a float of seconds steps by 1/8 s.
	const double start = 3.0 * 7.0 * 86400.0;
	// The call a second earlier takes up the three weeks, and the next one leaves the renderer's
	// last time at exactly the start, from which the millisecond steps are measured.
	renderer.SetCloudConstants(cc, start - 1.0);
	renderer.SetCloudConstants(cc, start);
	for (int frame = 1; frame <= 4; ++frame)
	{
		const vec3 last = cc.noiseOffset;
		renderer.SetCloudConstants(cc, start + 0.001 * frame);
		const double moved[2] = {cc.noiseOffset.y - last.y, cc.noiseOffset.z - last.z};
		for (int i = 0; i < 2; ++i)
			EXPECT_NEAR(moved[i] - std::round(moved[i]), expected[i], 0.05 * expected[i]) << "frame " << frame << ", axis " << i;
	}
}

// The extra draw when the rain stops is what replaces the last rainy map with a dry one; without
// it, readers of the map would go on seeing rain.
TEST_F(CloudRendererTest, TheRainMapIsDrawnWhileItRainsAndOnceMoreAfter)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	// Counts over the whole recording, so each expectation below is a running total and not the
	// draws of one frame.
	auto rainDraws = [&] {
		int n = 0;
		for (const RecordedCall *c : platform.CallsOf("DrawQuad"))
			n += Target(*c) == renderer.GetRainMapTexture();
		return n;
	};
	Frame();
	EXPECT_EQ(rainDraws(), 1) << "after a restore";
	Frame();
	EXPECT_EQ(rainDraws(), 1) << "no rain";
	kf.precipitation = 0.3f;
	Frame();
	Frame();
	EXPECT_EQ(rainDraws(), 3);
	kf.precipitation = 0.0f;
	Frame();
	EXPECT_EQ(rainDraws(), 4) << "once more when the rain stops";
	Frame();
	Frame();
	EXPECT_EQ(rainDraws(), 4);
	// The shadow is drawn after the restore and as the precipitation moves
	// the constants it reads.
	int shadowDraws = 0;
	for (const RecordedCall *c : platform.CallsOf("DrawQuad"))
		shadowDraws += Target(*c) == renderer.GetCloudShadowTexture();
	// The three are the first frame, the frame in which the precipitation rises to 0.3 and the one
	// in which it returns to 0. The second rainy frame changes nothing that the shadow reads and
	// draws none, though it does draw the rain map.
	EXPECT_EQ(shadowDraws, 3);
}

// Moves one input of the shadow map at a time and expects one redraw for it. An input added to the
// shadow pass needs a case here, or a stale map would go unnoticed.
TEST_F(CloudRendererTest, TheShadowMapIsKeptWhileWhatItIsDrawnFromHolds)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	RecordingTexture host("host volume");
	host.ensureTexture3DSizeAndFormat(&platform, 64, 32, 16, PixelFormat::RGBA_8_UNORM, true, 1, false);
	// Counts the shadow draws of a single frame, by looking only at the calls recorded after the
	// frame began.
	auto shadowDrawsOfAFrame = [&] {
		const size_t before = platform.calls.size();
		Frame();
		int n = 0;
		for (size_t i = before; i < platform.calls.size(); i++)
			n += platform.calls[i].kind == "DrawQuad" && Target(platform.calls[i]) == renderer.GetCloudShadowTexture();
		return n;
	};
	struct Case
	{
		const char *input;
		std::function<void()> move;
		int draws;
	};
	// The moves add up, each case running on the state that the ones before it left. The host's
	// volume has to come last: from then on the map is drawn every frame, and a later case would
	// fail its check that nothing is drawn before its move.
	const std::vector<Case> cases = {
		{"nothing", [] {}, 0},
		{"the sun", [&] { sky.sun = crossplatform::vec3(0.6f, 0.0f, 0.8f); }, 1},
		{"the precipitation", [&] { kf.precipitation = 0.4f; }, 1},
		{"the technique", [&] { renderer.altShadow = true; }, 1},
		{"the effect, built again", [&] { renderer.RecompileShaders(); }, 1},
		{"the map's size", [&] { keyframer.SetShadowTextureSize(48); }, 1},
		{"the combined volume, mixed again", [&] { kf.time += 0.05f; }, 1},
		{"the grid, and with it the volume", [&] { keyframer.GetCloudGridSizeInterface()->SetGridSize(32, 32, 16); }, 1},
		{"a clear sky drawn between", [&] {
			 // The clear frame runs inside the move, so its own draws are not counted. The redraw
			 // expected is that of the first visible frame after it, although no other input has
			 // changed.
			 keyframer.SetVisible(false);
			 Frame();
			 keyframer.SetVisible(true);
		 }, 1},
		{"a restore", [&] {
			 // The ring is sized again after the restore, so that the next frame has keyframe
			 // volumes to mix from, as in the cases before.
			 renderer.RestoreDeviceObjects(&platform);
			 FillRing();
		 }, 1},
		{"a host's volume, which no version follows", [&] { renderer.SetExternalCloudTexture(&host); }, 1},
	};
	FillRing();
	for (const Case &c : cases)
	{
		// Two frames let the last case settle, since a change of the combined volume is mixed over
		// two frames. The third must then draw no shadow, or the count after the move would prove
		// nothing.
		Frame();
		Frame();
		ASSERT_EQ(shadowDrawsOfAFrame(), 0) << "before moving " << c.input;
		c.move();
		EXPECT_EQ(shadowDrawsOfAFrame(), c.draws) << c.input;
	}
	// With no version to tell whether the host has written to its volume, the renderer cannot keep
	// the map and draws it again although nothing moved.
	EXPECT_EQ(shadowDrawsOfAFrame(), 1) << "a host's volume, the next frame";
	// The host volume is a local of this test, so the renderer lets go of its device objects
	// before that volume is destroyed, rather than in TearDown.
	renderer.InvalidateDeviceObjects();
}

TEST_F(CloudRendererTest, ThePrecipitationThresholdTermIsZeroWithoutAThreshold)
{
	struct Case
	{
		float thresholdKm, expected;
	};
	// 16 layers of 4 km: 1.5 / 16 + 0.2 / 4.
	const Case cases[] = {{0.0f, 0.0f}, {0.2f, 1.5f / 16.0f + 0.05f}};
	for (const Case &c : cases)
	{
		keyframer.SetPrecipitationThresholdKm(c.thresholdKm);
		Frame();
		EXPECT_FLOAT_EQ(renderer.GetCloudConstants().precipitationThreshold, c.expected) << c.thresholdKm;
	}
}

// The struct is what other renderers read the shadow through. It must agree with the layer after a
// frame, and must still name valid textures when the sky has gone.
TEST_F(CloudRendererTest, TheShadowStructDescribesTheLayerAndSurvivesAMissingSky)
{
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.precipitation = 0.5f;
	kf.cloudBase = 2.0f;
	sky.sun = vec3(0.0f, 0.6f, 0.8f);
	Frame();
	const clouds::CloudShadowStruct &s = renderer.GetCloudShadowStruct();
	EXPECT_EQ(s.cloudShadowTexture, renderer.GetCloudShadowTexture());
	EXPECT_EQ(s.rainMapTexture, renderer.GetRainMapTexture());
	EXPECT_EQ(s.cloudTexture, renderer.GetCloudTexture());
	EXPECT_FLOAT_EQ(s.rainStrength, 0.4f);
	EXPECT_FLOAT_EQ(s.baseKm, 2.0f);
	// The top is the base plus the height: 2 + 4 = 6 km.
	EXPECT_FLOAT_EQ(s.topKm, 6.0f);
	EXPECT_FLOAT_EQ(s.shadowRangeMetres, keyframer.GetCloudShadowRange() * 1000.0f);
	// The shadow matrix takes the layer's far top corner to (1, 1, 1): GLSL
	// reads the rows as columns, so unit = row-vector world times the matrix.
	const float world[4] = {10000.0f, 10000.0f, 6000.0f, 1.0f};
	float unit[4] = {0, 0, 0, 0};
	for (int c = 0; c < 4; c++)
		for (int r = 0; r < 4; r++)
			unit[c] += world[r] * s.shadowMatrix.m[4 * r + c];
	EXPECT_NEAR(unit[0], 1.0f, 1e-5f);
	EXPECT_NEAR(unit[1], 1.0f, 1e-5f);
	EXPECT_NEAR(unit[2], 1.0f, 1e-5f);

	renderer.SetSkyInterface(nullptr);
	test::StreamCapture errors(std::cerr);
	// Called directly, as no frame is needed. Without a sky it reports the error and sets the rain
	// to zero, but still fills in the textures.
	renderer.FillCloudShadowStruct(vec3());
	EXPECT_NE(errors.str().find("no sky interface"), std::string::npos);
	EXPECT_EQ(renderer.GetCloudShadowStruct().rainStrength, 0.0f);
	EXPECT_EQ(renderer.GetCloudShadowStruct().cloudShadowTexture, renderer.GetCloudShadowTexture());
}

// Checks that two ways from world to layer coordinates agree: through the origin and scales that
// hosts read, and through the shadow matrix. Changing the units of the scales breaks hosts, and
// changing one way alone breaks the comparison.
TEST_F(CloudRendererTest, TheLayersScalesKeepWhatHostsReadAndReadBackToTheShadowMatrixsUnitCoordinates)
{
	struct Layer
	{
		float widthKm, heightKm, baseKm, offsetX, offsetY;
	};
	// The second and third layers are moved off the origin and differ in every size, so a swapped
	// axis or a forgotten offset cannot cancel out as it could for the centred first one.
	for (const Layer &l : {Layer{20.0f, 4.0f, 2.0f, 0.0f, 0.0f}, Layer{64.0f, 8.0f, 1.5f, 3000.0f, -12500.0f}, Layer{5.0f, 0.5f, 9.0f, -250.0f, 40.0f}})
	{
		SCOPED_TRACE(l.widthKm);
		clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
		kf.cloudWidth = l.widthKm;
		kf.cloudHeight = l.heightKm;
		kf.cloudBase = l.baseKm;
		kf.offsetx = l.offsetX;
		kf.offsety = l.offsetY;
		const vec3 scales = renderer.GetCloudScales(), origin = renderer.GetCloudOrigin();
		// What a host reads: width in thousands of km, one over the height in metres.
		EXPECT_FLOAT_EQ(scales.x, 0.001f * l.widthKm);
		EXPECT_FLOAT_EQ(scales.y, 0.001f * l.widthKm);
		EXPECT_FLOAT_EQ(scales.z, 1.0f / (1000.0f * l.heightKm));
		// The origin is the layer's low corner, not its centre. For the second layer that is 3000
		// - 500 x 64 = -29,000 m.
		EXPECT_FLOAT_EQ(origin.x, l.offsetX - 500.0f * l.widthKm);
		EXPECT_FLOAT_EQ(origin.z, 1000.0f * l.baseKm);

		renderer.FillCloudShadowStruct(vec3());
		const crossplatform::mat4 &m = renderer.GetCloudShadowStruct().shadowMatrix;
		const float w = 1000.0f * l.widthKm, h = 1000.0f * l.heightKm;
		for (const vec3 &f : {vec3(0.0f, 0.0f, 0.0f), vec3(1.0f, 1.0f, 1.0f), vec3(0.25f, 0.7f, 0.4f)})
		{
			const vec3 world = origin + vec3(f.x * w, f.y * w, f.z * h);
			const vec3 unit = BaseCloudRenderer::LayerUnitCoordinates(origin, scales, world);
			const vec3 shadow = sky::CloudUnitCoordinates(m, world);
			EXPECT_NEAR(unit.x, f.x, 1e-4f);
			EXPECT_NEAR(unit.y, f.y, 1e-4f);
			EXPECT_NEAR(unit.z, f.z, 1e-4f);
			EXPECT_NEAR(unit.x, shadow.x, 1e-4f);
			EXPECT_NEAR(unit.y, shadow.y, 1e-4f);
			EXPECT_NEAR(unit.z, shadow.z, 1e-4f);
		}
	}
}

// Counts the mixes of the combined volume against the keyframer's change stamp: two for each
// change however many frames follow, none while the ring is empty, and at least one after a
// restore.
TEST_F(CloudRendererTest, TheMixRunsOnTwoFramesForEachChangeAndAgainAfterARestore)
{
	// A mix is recognised by its output: a dispatch whose first writable slot holds the renderer's
	// combined volume. Other dispatches in the recording are passed over.
	auto mixes = [&](size_t from) {
		int n = 0;
		for (const RecordedCall *c : platform.CallsOf("DispatchCompute", from))
			n += c->state.rwTextureAssignmentMap.usesSlot(0) && c->state.rwTextureAssignmentMap.at(0).texture == renderer.GetCloudTexture();
		return n;
	};
	// The keyframer's change stamp moves with the interpolated keyframe's time.
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.time = 0.25f;
	Frame();
	EXPECT_EQ(mixes(0), 0) << "no keyframe volumes yet";
	FillRing();
	Frame();
	Frame();
	Frame();
	EXPECT_EQ(mixes(0), 2);
	const std::vector<const RecordedCall *> d = platform.CallsOf("DispatchCompute");
	ASSERT_FALSE(d.empty());
	EXPECT_EQ(d[0]->args[0], 16); // 64 / 4
	EXPECT_EQ(d[0]->args[1], 8);
	EXPECT_EQ(d[0]->args[2], 4);
	const auto pv = ConstantsOf<CloudPerViewConstants>(*d[0], 13);
	// The mix uses the per-view constants with a scale of one and no jitter, so it covers the
	// whole volume in one dispatch and is not spread over frames.
	EXPECT_EQ(pv.amortizationScale, crossplatform::int3(1, 1, 1));
	EXPECT_EQ(pv.jitterOffset, crossplatform::int3(0, 0, 0));
	// Slot 0 of the mix must hold the earlier of the two keyframe volumes, which is the ring slot
	// of the current cycle. With the two swapped, the clouds would run backwards between
	// keyframes.
	const RecordingTexture *earlier = static_cast<RecordingTexture *>(d[0]->state.textureAssignmentMap.at(0).texture);
	EXPECT_EQ(earlier, renderer.GetRingTexture(renderer.GetTextureCycle()));

	kf.time = 0.3f;
	Frame();
	Frame();
	Frame();
	EXPECT_EQ(mixes(0), 4);

	// A restore makes a new, empty volume: it is mixed again though the
	// keyframer's stamp has not moved.
	renderer.RestoreDeviceObjects(&platform);
	FillRing();
	const size_t before = platform.calls.size();
	Frame();
	Frame();
	EXPECT_GE(mixes(before), 1);
}

// The host volume has three mips, so the mix is followed by a dispatch for each of the two smaller
// ones. In groups of 4, mip 1 of 32 x 16 x 8 takes 8 x 4 x 2 groups and mip 2 of 16 x 8 x 4 takes
// 4 x 2 x 1.
TEST_F(CloudRendererTest, MipDispatchesCoverEachMipInWholeGroups)
{
	RecordingTexture host("host volume");
	host.ensureTexture3DSizeAndFormat(&platform, 64, 32, 16, PixelFormat::RGBA_8_UNORM, true, 3, false);
	renderer.SetExternalCloudTexture(&host);
	FillRing();
	Frame();
	std::vector<const RecordedCall *> d = platform.CallsOf("DispatchCompute");
	ASSERT_EQ(d.size(), 3u) << "the mix and two mips";
	const int expected[3][3] = {{16, 8, 4}, {8, 4, 2}, {4, 2, 1}};
	for (int k = 0; k < 3; k++)
		for (int a = 0; a < 3; a++)
			EXPECT_EQ(d[size_t(k)]->args[a], expected[k][a]) << "dispatch " << k << " axis " << a;
	renderer.InvalidateDeviceObjects();
	EXPECT_TRUE(host.IsValid()) << "a host's volume is the host's";
}

// A host's volume stays the host's: replacing it, or restoring the renderer, must not delete it.
// The second half checks that a read-back compares the buffer's size with the volume before it
// writes.
TEST_F(CloudRendererTest, ExternalVolumesAreBorrowedAndReadBackOnlyIntoBuffersThatHoldThem)
{
	RecordingTexture a("a"), b("b");
	renderer.SetExternalCloudTexture(&a);
	renderer.SetExternalCloudTexture(&b);
	EXPECT_EQ(renderer.GetCloudTexture(), &b);
	a.ensureTexture3DSizeAndFormat(&platform, 4, 4, 4, PixelFormat::RGBA_8_UNORM, true, 1, false);
	EXPECT_TRUE(a.IsValid()) << "the first host volume was not deleted";

	renderer.RestoreDeviceObjects(&platform);
	EXPECT_NE(renderer.GetCloudTexture(), &b) << "a restore makes the renderer's own volume again";
	Frame();

	// 64 x 32 x 16 texels of 32 bits.
	const size_t texels = 64 * 32 * 16;
	// Fetched after the frame, when the renderer's own volume has its size and can take the
	// texels.
	auto *volume = static_cast<RecordingTexture *>(renderer.GetCloudTexture());
	std::vector<uint8_t> bytes(texels * 4);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = uint8_t(i * 7);
	volume->setTexels(context, bytes.data(), 0, int(texels));
	// One int holds one texel of four bytes. The extra int at the end keeps its -1 and shows
	// whether the read-back ran past the volume.
	std::vector<int> buffer(texels + 1, -1);
	{
		test::StreamCapture errors(std::cerr);
		// The size is counted in ints, not bytes, so this buffer is declared one texel too short.
		// The call must refuse it whole rather than fill what fits.
		EXPECT_FALSE(renderer.ReadExternalCloudTexture(buffer.data(), texels - 1));
		EXPECT_NE(errors.str().find("warning"), std::string::npos);
	}
	EXPECT_EQ(buffer[0], -1) << "nothing written into a short buffer";
	ASSERT_TRUE(renderer.ReadExternalCloudTexture(buffer.data(), buffer.size()));
	EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0);
	EXPECT_EQ(buffer[texels], -1) << "nothing past the volume";
	test::StreamCapture errors(std::cerr);
	EXPECT_FALSE(renderer.ReadExternalCloudTexture(nullptr, 10));
}

namespace
{
	// Records what the renderer asks of its generator.
	class RecordingGenerator final : public clouds::KeyframeVolumeGenerator
	{
	public:
		void RestoreDeviceObjects(crossplatform::RenderPlatform *) override { restores++; }
		void InvalidateDeviceObjects() override { invalidations++; }
		void RecompileShaders() override { recompiles++; }
		// A null array clears the three targets instead of being read.
		void SetTargetTextures(crossplatform::Texture *const *t) override
		{
			for (int i = 0; i < 3; i++)
				targets[i] = t ? t[i] : nullptr;
		}
		void ResetSlots() override { resets++; }
		bool GetEnabled() const override { return true; }
		void Update(crossplatform::DeviceContext &, int slot, const clouds::CloudGeneratorParameters &p) override
		{
			// Keeps the slot and the parameters' valid field in the order of the calls, so that a
			// test can compare order and contents at once.
			updates.push_back({slot, p.valid});
		}
		void SetNoiseTexture(crossplatform::Texture *) override {}
		void StepDynamics(crossplatform::DeviceContext &, const clouds::CloudGeneratorParameters &, crossplatform::Texture *target, float, bool reset,
						  float, float, const std::map<int, clouds::CloudAffector> &) override
		{
			// Keeps the volume that was stepped and whether the step was asked to start afresh.
			dynamics.push_back({target, reset});
		}

		int restores = 0, invalidations = 0, recompiles = 0, resets = 0;
		crossplatform::Texture *targets[3] = {};
		std::vector<std::pair<int, int>> updates;
		std::vector<std::pair<crossplatform::Texture *, bool>> dynamics;
	};

	class RendererWithGenerator : public BaseCloudRenderer
	{
	public:
		using BaseCloudRenderer::BaseCloudRenderer;
		// The renderer calls this to make its generator. As it makes a RecordingGenerator here,
		// the cast in Generator holds, once the renderer has been restored.
		clouds::KeyframeVolumeGenerator *CreateGpuCloudGenerator(base::MemoryInterface *m) override { return new (m) RecordingGenerator; }
		RecordingGenerator &Generator() { return *static_cast<RecordingGenerator *>(GetBaseGpuCloudGenerator()); }
	};

	// Adds a second renderer beside the base fixture's, on the same keyframer and platform. The
	// base SetUp runs first because it prepares the effect, the grid and the layer that this
	// renderer is restored with.
	struct CloudGeneratorDrivingTest : CloudRendererTest
	{
		void SetUp() override
		{
			CloudRendererTest::SetUp();
			withGenerator.SetSkyInterface(&sky);
			withGenerator.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			// Released before the base TearDown, for the same reason as the first renderer: the
			// platform goes with it.
			withGenerator.InvalidateDeviceObjects();
			CloudRendererTest::TearDown();
		}
		RendererWithGenerator withGenerator{&keyframer, nullptr};
	};
}

// A restore must restore the generator, reset its slots once and hand it the ring. An update then
// walks all three slots, starting at the current one, so that the volume needed soonest is filled
// first.
TEST_F(CloudGeneratorDrivingTest, TheGeneratorFillsTheRingSlotsFromTheCurrentSubdivisionOn)
{
	RecordingGenerator &g = withGenerator.Generator();
	EXPECT_EQ(g.restores, 1);
	EXPECT_EQ(g.resets, 1);
	EXPECT_GE(g.recompiles, 1);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(g.targets[i], withGenerator.GetRingTexture(i));

	// Two steps bring the subdivision number to 2, and so the cycle to 2. The slots then follow
	// modulo 3: 2, 0, 1.
	keyframer.AdvanceSubdivisions();
	keyframer.AdvanceSubdivisions();
	withGenerator.PreRenderUpdate(context, 1.0f);
	EXPECT_EQ(withGenerator.GetTextureCycle(), 2) << "the ring follows the subdivision number";
	const std::vector<std::pair<int, int>> expected = {{2, 1}, {0, 1}, {1, 1}}; // slot, the volume's mip count
	EXPECT_EQ(g.updates, expected);
}

// Four updates, of which the third has the simulation off, leave three recorded steps. The reset
// depends on whether the frame before also stepped, so it is set on the first and the last of them
// and not on the second.
TEST_F(CloudGeneratorDrivingTest, DynamicsStepTheCombinedVolumeAndResetAfterAFrameWithout)
{
	RecordingGenerator &g = withGenerator.Generator();
	clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
	kf.simulation = 1.0f;
	withGenerator.PreRenderUpdate(context, 1.0f);
	withGenerator.PreRenderUpdate(context, 2.0f);
	kf.simulation = 0.0f;
	withGenerator.PreRenderUpdate(context, 3.0f);
	kf.simulation = 1.0f;
	withGenerator.PreRenderUpdate(context, 4.0f);
	ASSERT_EQ(g.dynamics.size(), 3u);
	EXPECT_TRUE(g.dynamics[0].second);
	EXPECT_FALSE(g.dynamics[1].second);
	EXPECT_TRUE(g.dynamics[2].second) << "the first step after a frame without dynamics resets";
	EXPECT_EQ(g.dynamics[0].first, withGenerator.GetCloudTexture());
}

// Uses a plain BaseCloudRenderer, so that its own choice of generator is tested and not an
// override's. The dynamic cast gives null for any other type, which the assertion catches.
TEST_F(CloudRendererTest, ARendererMakesTheGpuGeneratorAndGivesItTheRing)
{
	test::StreamCapture errors(std::cerr); // the generator's effect is not in this folder
	BaseCloudRenderer generating(&keyframer, nullptr);
	generating.RestoreDeviceObjects(&platform);
	auto *generator = dynamic_cast<clouds::BaseGpuCloudGenerator *>(generating.GetBaseGpuCloudGenerator());
	ASSERT_NE(generator, nullptr);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(generator->GetTargetTexture(i), generating.GetRingTexture(i));
	generating.InvalidateDeviceObjects();
}

// The debug panels, drawn over a 400 x 300 target (the base fixture clears the default targets after).
struct CloudDebugViewsTest : CloudRendererTest
{
	void SetUp() override
	{
		CloudRendererTest::SetUp();
		platform.RestoreDeviceObjects(nullptr);
		// Sets the target size that the panels are placed by. PixelRect converts with the same two
		// constants, so they must stay in step.
		crossplatform::BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, kWidth, kHeight);
	}

	static crossplatform::Texture *Bound(const RecordedCall &c, int slot) { return c.state.textureAssignmentMap.at(slot).texture; }
	// The pixel rect (x, y, width, height) of a quad from the clip-space rect it was drawn with.
	static crossplatform::int4 PixelRect(const RecordedCall &c)
	{
		// In clip space y points up and the rect starts at its lower edge, while pixels count down
		// from the top. A rect with y = -1 and height 0.5 on 300 pixels is 75 high, and its top
		// lies at 2 x 150 - 75 = 225.
		const vec4 r = ConstantsOf<crossplatform::DebugConstants>(c, crossplatform::DebugConstants::bindingIndex).rect;
		const float w = r.z * kWidth / 2.0f, h = r.w * kHeight / 2.0f;
		return crossplatform::int4(int(std::lround((r.x + 1.0f) * kWidth / 2.0f)), int(std::lround((1.0f - r.y) * kHeight / 2.0f - h)),
								   int(std::lround(w)), int(std::lround(h)));
	}

	static constexpr int kWidth = 400, kHeight = 300;
};

TEST_F(CloudDebugViewsTest, CrossSectionsShowAVerticalAndAHorizontalSectionOfEachRingSlotAndOfTheCombinedVolume)
{
	// Three keyframes, one for each slot of the ring. Each needs the layer's width and height,
	// because a vertical section is drawn in their proportion.
	for (float t : {0.0f, 0.3f, 0.6f})
	{
		clouds::CloudKeyframe *k = keyframer.CreateKeyframe(t);
		k->cloudWidth = 20.0f;
		k->cloudHeight = 4.0f;
	}
	Frame();
	for (int i = 0; i < 3; i++)
		renderer.GetRingTexture(i)->ensureTexture3DSizeAndFormat(&platform, 64, 32, 16, PixelFormat::RGBA_8_UNORM, true, 1, false);
	const size_t from = platform.calls.size();
	// 200 x 100: panels of min((200 - 8) / 3, 100 / 2) = 50, sections 50 * 4 / 20 = 10 high.
	renderer.RenderCrossSections(context, 0, 0, 200, 100);
	const std::vector<const RecordedCall *> quads = platform.CallsOf("DrawQuad", from);
	// Two sections for each of four volumes: the three ring slots and the combined one.
	ASSERT_EQ(quads.size(), 8u);
	for (int i = 0; i < 4; i++)
	{
		SCOPED_TRACE(i);
		crossplatform::Texture *volume = i < 3 ? renderer.GetRingTexture((renderer.GetTextureCycle() + i) % 3) : renderer.GetCloudTexture();
		for (int s = 0; s < 2; s++)
		{
			const RecordedCall &q = *quads[size_t(2 * i + s)];
			EXPECT_EQ(test::TechniqueName(q), "cross_section");
			EXPECT_EQ(Bound(q, 0), volume);
			EXPECT_EQ(ConstantsOf<CloudPerViewConstants>(q, 13).crossSectionSelector, float(s)) << "vertical first, then horizontal";
			// Panels step by their width and a gap of one pixel, 51, from a margin of 4. The
			// horizontal section starts below the vertical one: 4 + 10 + 4 = 18.
			EXPECT_EQ(PixelRect(q), s == 0 ? crossplatform::int4(51 * i + 4, 4, 50, 10) : crossplatform::int4(51 * i + 4, 18, 50, 50));
		}
	}
	// A layer that repeats is shown moved by half its period.
	ASSERT_TRUE(keyframer.GetCloudGridInterface()->GetWrap());
	EXPECT_EQ(ConstantsOf<CloudConstants>(*quads[0], 9).crossSectionOffset.x, 0.5f);
	EXPECT_EQ(ConstantsOf<CloudConstants>(*quads[0], 9).crossSectionOffset.z, 0.0f);

	// Without a sky nothing is drawn; a panel too small to hold anything draws nothing either.
	renderer.SetSkyInterface(nullptr);
	renderer.RenderCrossSections(context, 0, 0, 200, 100);
	renderer.SetSkyInterface(&sky);
	// At 4 pixels wide the panel size would be (4 - 8) / 3, which is below zero. The count after
	// it still starts at the same call, so 8 shows that neither of the last two calls drew.
	renderer.RenderCrossSections(context, 0, 0, 4, 100);
	EXPECT_EQ(platform.CallsOf("DrawQuad", from).size(), 8u);
}

// The panels are listed in the order they are drawn, which is not their order on screen. The
// number k counts panel widths from the right edge, so k = 3 starts at 400 - 3 x 75 = 175.
TEST_F(CloudDebugViewsTest, NoiseTexturesShowTheNoiseVolumesAndTheShadowAndRainMapsRightToLeft)
{
	Frame();
	const size_t from = platform.calls.size();
	// 400 x 300 from (0, 0): panels of min((400 - 8) / 3, 300 / 4) = 75 along y = 225.
	renderer.RenderNoiseTextures(context, 0, 0, 400, 300);
	const std::vector<const RecordedCall *> quads = platform.CallsOf("DrawQuad", from);
	struct Panel
	{
		int k;
		const char *technique;
		int slot;
		crossplatform::Texture *texture;
	};
	const Panel panels[] = {
		{4, "show_3d_noise", 2, renderer.GetNoiseVolumes().GetRandomTexture3D()},
		{3, "show_3d_noise", 2, renderer.GetNoiseVolumes().GetNoiseTexture3D()},
		{6, "show_shadow", 9, renderer.GetRainMapTexture()},
		{5, "show_shadow", 9, renderer.GetCloudShadowTexture()},
	};
	ASSERT_EQ(quads.size(), std::size(panels));
	for (size_t i = 0; i < std::size(panels); i++)
	{
		SCOPED_TRACE(panels[i].k);
		EXPECT_EQ(test::TechniqueName(*quads[i]), panels[i].technique);
		EXPECT_EQ(PixelRect(*quads[i]), crossplatform::int4(400 - 75 * panels[i].k, 225, 75, 75));
		// The binding is compared only for a texture that exists and is valid; the panel itself is
		// expected either way.
		if (panels[i].texture && panels[i].texture->IsValid())
		{
			EXPECT_EQ(Bound(*quads[i], panels[i].slot), panels[i].texture);
		}
	}
}

// Checks the outline through the matrix it is drawn with: the matrix must take a cube from -1 to 1
// onto the placed box in world metres.
TEST_F(CloudDebugViewsTest, EachPlacedShapeIsOutlinedAsTwelveEdgesOfItsBox)
{
	// A box in the middle of the layer: the layer's unit cube [0.25, 0.75]^2 x [0.5, 1],
	// T takes layer coordinates to the shape's own, where it spans -extents to extents.
	const float transform[16] = {4, 0, 0, -2, 0, 4, 0, -2, 0, 0, 4, -3, 0, 0, 0, 1};
	// With these extents the shape runs from -1 to 1. The transform's first row gives 4 x 0.25 - 2
	// = -1 and 4 x 0.75 - 2 = 1, and the third gives 4 x 0.5 - 3 = -1 and 4 x 1 - 3 = 1.
	const float extents[3] = {1.0f, 1.0f, 1.0f};
	keyframer.SetCloudVolume(7, 0, transform, extents, crossplatform::vec2(1.0f, 0.0f));
	clouds::CloudKeyframe *k = keyframer.CreateKeyframe(0.0f);
	k->cloudWidth = 20.0f;
	k->cloudHeight = 4.0f;
	Frame();
	context.viewStruct.view.Identity();
	context.viewStruct.proj.Identity();
	const size_t from = platform.calls.size();
	renderer.DrawCloudVolumes(context);
	const std::vector<const RecordedCall *> draws = platform.CallsOf("Draw", from);
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(test::TechniqueName(*draws[0]), "cloud_placement_volume");
	// Twelve edges as separate lines, with two vertices each.
	EXPECT_EQ(draws[0]->args[0], 24);
	// With an identity view and projection the matrix takes the cube's corners to the box's, in metres.
	const crossplatform::mat4 m = ConstantsOf<crossplatform::DebugConstants>(*draws[0], 7).debugWorldViewProj;
	const math::Vector3 corner = keyframer.GetCloudCornerPos();
	for (const vec3 &c : {vec3(-1.0f, -1.0f, -1.0f), vec3(1.0f, 1.0f, 1.0f), vec3(1.0f, -1.0f, 1.0f)})
	{
		float world[3];
		// A row vector times the matrix, with the translation in elements 12 to 14. No division by
		// w is needed, as the view and projection are identities.
		for (int j = 0; j < 3; j++)
			world[j] = c.x * m.m[j] + c.y * m.m[4 + j] + c.z * m.m[8 + j] + m.m[12 + j];
		// Maps a cube corner to the layer's unit coordinates. The corner (1, 1, 1) gives (0.75,
		// 0.75, 1), which is 15,000 m along both sides of the layer and 4000 m up from its low
		// corner.
		const vec3 unit(0.5f + 0.25f * c.x, 0.5f + 0.25f * c.y, 0.75f + 0.25f * c.z);
		EXPECT_NEAR(world[0], corner.x + 20000.0f * unit.x, 0.01f);
		EXPECT_NEAR(world[1], corner.y + 20000.0f * unit.y, 0.01f);
		EXPECT_NEAR(world[2], corner.z + 4000.0f * unit.z, 0.01f);
	}
}

TEST(CloudEmptyCells, TheReachCoversTheEdgeNoisesLargestMoveInWholeCells)
{
	struct Case
	{
		vec3 fractalScales;
		unsigned size[3];
		bool wraps;
		int3 expected;
	};
	const float inf = std::numeric_limits<float>::infinity();
	const Case cases[] = {
		// No noise: a cell's own border holds a sample's texels.
		{vec3(0.0f, 0.0f, 0.0f), {64, 64, 16}, false, int3(0, 0, 0)},
		// 2 texels is one cell, a little more two; the sign does not matter.
		{vec3(2.0f / 64.0f, -2.5f / 64.0f, 1.2f / 16.0f), {64, 64, 16}, false, int3(1, 2, 1)},
		// A periodic axis whose texels end inside a cell takes one more; a clamped one does not.
		{vec3(0.0f, 0.0f, 0.0f), {63, 64, 17}, true, int3(1, 0, 1)},
		{vec3(0.0f, 0.0f, 0.0f), {63, 64, 17}, false, int3(0, 0, 0)},
		// A move past the volume, or none that is finite, reaches all its cells.
		{vec3(3.0f, inf, std::nanf("")), {64, 64, 16}, true, int3(32, 32, 8)},
	};
	for (const Case &c : cases)
	{
		// A reach too small would let the march skip cloud that the noise moves into a cell. That
		// is why fractions round up and a move that is not finite takes the whole axis, 32 cells
		// for 64 texels and 8 for 16.
		const int3 r = BaseCloudRenderer::EmptyCellReach(c.fractalScales, c.size, c.wraps);
		EXPECT_EQ(r.x, c.expected.x) << c.size[0] << " wraps " << c.wraps;
		EXPECT_EQ(r.y, c.expected.y) << c.size[1] << " wraps " << c.wraps;
		EXPECT_EQ(r.z, c.expected.z) << c.size[2] << " wraps " << c.wraps;
	}
}
