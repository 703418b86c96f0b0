// The cloud raytrace on lavapipe: a view through a uniform slab sees the
// background attenuated by Beer's law and, with no light scattered, nothing
// else; a thin cloud shines brighter toward the sun than away from it; the
// march converges with its step count; amortization 4 converges to the whole
// update, a turning view's amortized frames match it in the view's range
// and the frame after a jump of the sun is the whole trace; the faces of a
// lumpy layer match the CPU twin of the march texel for texel; a turning
// view that keeps its traced texels under a still sun holds what the whole
// trace writes, bit for bit, where its depth moves too; the air in
// front of an opaque deck is the sky model's inscatter with its phase
// functions; a deck at night is lit by the moon, or, under a moonless
// sky, no brighter than the clear zenith that lights it; a point light in the cloud lights the light pass. Writes
// cloud-raytrace-*.png beside the test program.
#include "CloudLayerDeviceFixture.h"
#include "PackedTexels.h"

#include "Clouds/CloudOpticalDepth.h"
#include "Clouds/CloudRaytrace.h"
#include "Clouds/GpuCloudDensity.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/SphericalHarmonics.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyLightTable.h"
#include "Weather/AtmosphericsComposite.h"
#include "support/Pi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <utility>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	using namespace test::cloudlayer;
	constexpr int kCloudRaytraceFace = 64; // texels a side of the view's cube faces
	constexpr float kWidthKm = 10.0f, kHeightKm = 2.0f, kBaseKm = 1.0f, kExtinction = 0.001f;

	// A volume texel: density, optical depth codes toward the sun and straight up, 1.
	using TexelFunction = std::function<vec4(float x, float y, float z)>;

	class CloudRaytraceDevice : public test::CloudLayerDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(CloudLayerDeviceTest::SetUp());
			// The layer drawn is the keyframer's interpolated keyframe.
			clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
			k.cloudWidth = kWidthKm;
			k.cloudHeight = kHeightKm;
			k.cloudBase = kBaseKm;
			k.extinction = kExtinction;
			k.precipitation = 0.0f;
			RestoreRenderer();

			view.Restore(&platform, kCloudRaytraceFace);
			renderer.SetLightTableTexture(view.lightTable);
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 0.0f);
		}

		void TearDown() override
		{
			view.Invalidate();
			CloudLayerDeviceTest::TearDown();
		}

		static std::vector<uint8_t> Volume(const TexelFunction &f)
		{
			std::vector<uint8_t> v(kTexels * 4);
			for (int z = 0; z < kHeight; z++)
				for (int y = 0; y < kLength; y++)
					for (int x = 0; x < kWidth; x++)
					{
						const vec4 t = f((x + 0.5f) / kWidth, (y + 0.5f) / kLength, (z + 0.5f) / kHeight);
						uint8_t *b = &v[4 * ((size_t(z) * kLength + y) * kWidth + x)];
						for (int c = 0; c < 4; c++)
							b[c] = uint8_t(std::lround(255.0f * std::clamp(t[c], 0.0f, 1.0f)));
					}
			return v;
		}

		// One frame of the layer as the volume, drawn into the view's faces
		// through the given fades (the fixture's own when none).
		void RunFrame(const std::vector<uint8_t> &volume, clouds::AmortizationStruct *amortization = nullptr, int flags = 0,
					  sky::LocalFadeTextures *fades = nullptr, crossplatform::Texture *depth = nullptr)
		{
			BeginFrame(volume, volume);
			view.Upload(context);
			renderer.PreRenderUpdate(context, 1.0f);
			renderer.RenderCloudShadow(context);
			const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
			renderer.Render(context, 1.0f, flags, 2, depth, nullptr, true, &region, amortization, &view.framebuffer, fades ? fades : &view.fades);
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		// The amortization tests' view: fades with some light of the air in
		// them, and a bright light.
		void HazeAndABrightLight()
		{
			view.SetFades(vec3(0.9f, 0.85f, 0.8f), vec3(0.1f, 0.15f, 0.2f), vec3(0.05f, 0.05f, 0.05f));
			view.SetLight(vec3(10.0f, 10.0f, 10.0f), vec3(1.0f, 1.0f, 1.0f));
		}

		// The sky model brought up to date, and its renderer's fades for the view.
		// The air in front of an opaque deck under a sky of its own sun and
		// moon, on the GPU against the CPU twin on the same fades.
		void CheckTheAirInFrontOfAnOpaqueDeck(float sunAzimuth, float sunElevation, float moonAzimuth, float moonElevation);

		sky::LocalFadeTextures *DrawSkyFades(sky::SkyKeyframer &model, sky::BaseSkyRenderer &skyRenderer)
		{
			errno = 0; // the device's threads leave it set; the sky model reports it
			model.Update();
			model.FinishTables();
			model.Update();
			skyRenderer.RestoreDeviceObjects(&platform);
			device.Begin();
			skyRenderer.PreRenderUpdate(context);
			EXPECT_TRUE(skyRenderer.Render2DFades(context, 0, 0));
			EXPECT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
			return skyRenderer.GetFadeTextures(context.viewStruct.view_id);
		}

		// Face f of the view's cloud colour, (radiance, transmittance) per
		// texel; of framebuffer 2, (nearest km, mean km, 0, opacity).
		std::vector<vec4> ReadFace(int face, int framebuffer = 0)
		{
			return test::HalfTexels(device.ReadTexture(view.framebuffer.GetFramebuffer(framebuffer), {face}));
		}

		// Mean of the radiance's three channels over the given faces.
		float MeanRadiance(std::initializer_list<int> faces)
		{
			double sum = 0.0;
			size_t count = 0;
			for (int f : faces)
				for (const vec4 &c : ReadFace(f))
				{
					sum += (c.x + c.y + c.z) / 3.0;
					count++;
				}
			return count ? float(sum / double(count)) : 0.0f;
		}

		// The faces back to the clear colour, as a view's first frame finds them.
		void ClearFaces()
		{
			device.Begin();
			platform.ClearTexture(context, view.framebuffer.GetFramebuffer(0), vec4(0.0f, 0.0f, 0.0f, 1.0f));
			ASSERT_TRUE(device.SubmitAndWait());
		}

		std::vector<unsigned char> ReadVolume(crossplatform::Texture *t) { return device.ReadTexture(t); }

		// What the raytrace of the last frame read, for the CPU twin (the noise volumes are added by the caller).
		clouds::CloudRaytraceScene TwinScene(const std::vector<uint8_t> &volume)
		{
			using Format = clouds::TexelView::Format;
			clouds::CloudRaytraceScene scene;
			scene.constants = &renderer.GetCloudConstants();
			scene.perView = &renderer.GetCloudPerViewConstants();
			scene.cloudDensity = {volume.data(), Format::Unorm8, kWidth, kLength, kHeight, true, false};
			scene.lightTable = {view.lightTexels.data(), Format::Float32, test::CloudViewTargets::kLightTableWidth, 4, 1, false, false};
			clouds::TexelView *fades[3] = {&scene.loss, &scene.inscatter, &scene.skylight};
			for (int i = 0; i < 3; i++)
				*fades[i] = {view.fadeTexels[i].data(), Format::Float32, test::CloudViewTargets::kFadeSize, test::CloudViewTargets::kFadeSize, 1, false,
							 false};
			return scene;
		}

		// The six faces side by side, radiance tone-mapped, over a grey background seen through the clouds.
		void WriteFacesPng(const std::string &name)
		{
			std::vector<std::vector<vec4>> faces;
			for (int f = 0; f < 6; f++)
				faces.push_back(ReadFace(f));
			std::vector<unsigned char> rgba;
			for (int y = 0; y < kCloudRaytraceFace; y++)
				for (int f = 0; f < 6; f++)
					for (int x = 0; x < kCloudRaytraceFace; x++)
					{
						const vec4 &c = faces[size_t(f)][size_t(y * kCloudRaytraceFace + x)];
						for (int ch = 0; ch < 3; ch++)
							rgba.push_back((unsigned char)(255.0f * (1.0f - std::exp(-(c[ch] + 0.5f * c.w)))));
						rgba.push_back(255);
					}
			test::WritePng(name, 6 * kCloudRaytraceFace, kCloudRaytraceFace, rgba);
		}

		// The layer's keyframe as the renderer interpolated it.
		const clouds::CloudKeyframe &Layer() const { return keyframer.GetInterpolatedCloudKeyframe(); }

		test::CloudViewTargets view;
	};

	// Rounded lumps of cloud over the lower half of the layer, darker toward
	// their bases: less cloud above toward their tops.
	vec4 Lumps(float x, float y, float z)
	{
		const float kTwoPi = 6.2831853f;
		const float shape = 0.5f + 0.5f * std::sin(kTwoPi * 2.0f * x) * std::cos(kTwoPi * 2.0f * y) + 0.25f * std::sin(kTwoPi * 5.0f * (x + y));
		const float density = std::clamp(1.6f * (shape - 0.45f) - 2.0f * std::fabs(z - 0.4f), 0.0f, 1.0f);
		return vec4(density, 0.7f * (1.0f - z), 0.8f * (1.0f - z), 1.0f);
	}
}

TEST_P(CloudRaytraceDevice, AUniformSlabAttenuatesTheBackgroundByBeersLawAndAddsNoLightWithoutScattering)
{
	const float density = 64.0f / 255.0f; // optical depth 0.5 straight up
	const std::vector<uint8_t> slab = Volume([&](float, float, float) { return vec4(density, 0.0f, 0.0f, 1.0f); });
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	view.SetLight(vec3(10.0f, 10.0f, 10.0f), vec3(1.0f, 1.0f, 1.0f));
	// A purely absorbing cloud: no light of any path is scattered.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.directLight = k.indirectLight = k.ambientLight = 0.0f;
	ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	const std::vector<vec4> up = ReadFace(4);
	ASSERT_EQ(up.size(), size_t(kCloudRaytraceFace * kCloudRaytraceFace));
	const float extinctionPerKm = Layer().extinction * 1000.0f;
	float worst = 0.0f, brightest = 0.0f;
	for (int y = 0; y < kCloudRaytraceFace; y++)
		for (int x = 0; x < kCloudRaytraceFace; x++)
		{
			const vec3 d = crossplatform::CubeTexelDirection(4, x, y, kCloudRaytraceFace);
			const float expected = std::exp(-extinctionPerKm * density * Layer().cloudHeight / d.z);
			const vec4 &c = up[size_t(y * kCloudRaytraceFace + x)];
			worst = std::max(worst, std::fabs(c.w / expected - 1.0f));
			brightest = std::max({brightest, c.x, c.y, c.z});
		}
	EXPECT_LE(worst, 0.02f) << "transmittance against exp(-extinction x thickness)";
	EXPECT_EQ(brightest, 0.0f) << "light from nowhere";
	std::cout << "slab: worst transmittance error " << worst * 100.0f << " %" << std::endl;
}

TEST_P(CloudRaytraceDevice, TheSunBehindAThinCloudShinesThroughBrighterThanTheSunBehindTheCamera)
{
	// A thin uniform slab, lit only by the sun at the zenith.
	const std::vector<uint8_t> thin = Volume([](float, float, float) { return vec4(0.1f, clouds::EncodeOpticalDepth(0.1f), 0.0f, 1.0f); });
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	view.SetLight(vec3(10.0f, 10.0f, 10.0f), vec3(0.0f, 0.0f, 0.0f));
	sky.sun = vec3(0.0f, 0.0f, 1.0f);
	float radiance[2];
	const float altitudesKm[2] = {0.0f, 4.0f}; // below the layer looking up, above it looking down
	const int faces[2] = {4, 5};
	for (int i = 0; i < 2; i++)
	{
		context.viewStruct.cam_pos = vec3(0.0f, 0.0f, altitudesKm[i] * 1000.0f);
		ASSERT_NO_FATAL_FAILURE(RunFrame(thin));
		radiance[i] = MeanRadiance({faces[i]});
	}
	EXPECT_GT(radiance[0], 2.0f * radiance[1]) << "forward " << radiance[0] << ", backward " << radiance[1];
	std::cout << "thin cloud: forward-scattered radiance " << radiance[0] << ", back-scattered " << radiance[1] << std::endl;
}

TEST_P(CloudRaytraceDevice, DoublingTheStepsChangesTheViewByLessThanTwoPercent)
{
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	view.SetLight(vec3(10.0f, 10.0f, 10.0f), vec3(1.0f, 1.0f, 1.0f));
	sky.sun = vec3(0.5f, 0.3f, 0.81f);
	// Inside the layer, looking along it: the longest paths.
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 1800.0f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	float radiance[2];
	int steps[2];
	for (int i = 0; i < 2; i++)
	{
		renderer.SetNumSlices(context.viewStruct.view_id, 100 * (i + 1));
		ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy));
		steps[i] = renderer.GetCloudPerViewConstants().stepCount;
		radiance[i] = MeanRadiance({0, 1, 2, 3, 4, 5});
	}
	EXPECT_EQ(steps[1], 2 * steps[0]);
	EXPECT_GT(radiance[0], 0.0f);
	EXPECT_LT(std::fabs(radiance[1] / radiance[0] - 1.0f), 0.02f) << steps[0] << " steps: " << radiance[0] << ", " << steps[1] << ": " << radiance[1];
	std::cout << "mean radiance at " << steps[0] << " steps " << radiance[0] << ", at " << steps[1] << " " << radiance[1] << std::endl;
}

TEST_P(CloudRaytraceDevice, AmortizationFourConvergesToTheWholeUpdate)
{
	HazeAndABrightLight();
	sky.sun = vec3(0.5f, 0.3f, 0.81f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy));
	std::vector<vec4> whole[6];
	for (int f = 0; f < 6; f++)
		whole[f] = ReadFace(f);
	ClearFaces();
	clouds::AmortizationStruct amortization;
	amortization.SetAmortization(4);
	for (int frame = 0; frame < 16; frame++)
	{
		ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy, &amortization));
		amortization.NextFrame(0, 0, kCloudRaytraceFace, kCloudRaytraceFace);
	}
	double difference = 0.0, total = 0.0;
	for (int f = 0; f < 6; f++)
	{
		const std::vector<vec4> amortized = ReadFace(f);
		for (size_t i = 0; i < amortized.size(); i++)
			for (int c = 0; c < 4; c++)
			{
				difference += std::fabs(amortized[i][c] - whole[f][i][c]);
				total += std::fabs(whole[f][i][c]);
			}
	}
	EXPECT_LE(difference / total, 0.02) << "mean absolute difference over the mean value";
	std::cout << "amortization 4 after 16 frames: mean absolute difference " << 100.0 * difference / total << " % of the mean" << std::endl;
}

TEST_P(CloudRaytraceDevice, AnAmortizedViewThatTurnsMatchesTheWholeTraceInItsRange)
{
	// A view turning across face 1: its range slides two texels a frame, so
	// that texels come into view every frame and the range's corner moves
	// off the amortization grid's. Each frame's picture in the range is the
	// whole trace's, not a cleared texel where the jitter has not been yet.
	HazeAndABrightLight();
	sky.sun = vec3(0.5f, 0.3f, 0.81f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy));
	const std::vector<vec4> whole = ReadFace(1);
	ClearFaces();
	for (int f = 0; f < 6; f++)
	{
		view.framebuffer.SetFaceViewRegion(f, vec4(0.0f, 0.0f, 0.0f, 0.0f));
		// A view's first frame: nothing traced before.
		view.framebuffer.SetTracedRange(f, crossplatform::int4(0, 0, 0, 0));
	}
	clouds::AmortizationStruct amortization;
	amortization.SetAmortization(4);
	double worst = 0.0, difference = 0.0, total = 0.0;
	for (int frame = 0; frame < 12; frame++)
	{
		const float x0 = 0.5f - 2.0f * float(frame) / float(kCloudRaytraceFace);
		view.framebuffer.SetFaceViewRegion(1, vec4(x0, 0.25f, x0 + 0.4f, 0.75f));
		ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy, &amortization));
		amortization.NextFrame(0, 0, kCloudRaytraceFace, kCloudRaytraceFace);
		const crossplatform::int4 r = view.framebuffer.GetFaceTargetRange(1);
		const std::vector<vec4> amortized = ReadFace(1);
		for (int y = r.y; y < r.w; y++)
			for (int x = r.x; x < r.z; x++)
			{
				const size_t i = size_t(y * kCloudRaytraceFace + x);
				for (int c = 0; c < 4; c++)
				{
					const double d = std::fabs(amortized[i][c] - whole[i][c]);
					worst = std::max(worst, d);
					difference += d;
					total += std::fabs(whole[i][c]);
				}
			}
	}
	WriteFacesPng("cloud-raytrace-turning-amortized.png");
	EXPECT_LE(difference / total, 0.02) << "mean absolute difference over the mean value";
	EXPECT_LE(worst, 0.05) << "the worst texel's channel";
	std::cout << "a turning view amortized by 4: mean absolute difference " << 100.0 * difference / total << " % of the mean, worst texel "
			  << worst << std::endl;
}

TEST_P(CloudRaytraceDevice, AnAmortizedFrameAfterTheSunJumpsIsTheWholeTrace)
{
	// Amortized frames settle under one sun; the sun then jumps by 40
	// degrees. The next amortized frame is the whole trace under the new sun,
	// not the old sun's texels with a sixth of them traced again.
	HazeAndABrightLight();
	const vec3 before(0.5f, 0.3f, 0.81f), after(-0.6f, 0.2f, 0.77f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	sky.sun = after;
	ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy));
	std::vector<vec4> whole[6];
	for (int f = 0; f < 6; f++)
		whole[f] = ReadFace(f);
	sky.sun = before;
	clouds::AmortizationStruct amortization;
	amortization.SetAmortization(4);
	for (int frame = 0; frame < 8; frame++)
	{
		ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy, &amortization));
		amortization.NextFrame(0, 0, kCloudRaytraceFace, kCloudRaytraceFace);
	}
	// The settled picture and the whole trace under the new sun, and the jumped frame against that trace.
	auto compare = [&](double &worst) {
		double difference = 0.0, total = 0.0;
		worst = 0.0;
		for (int f = 0; f < 6; f++)
		{
			const std::vector<vec4> amortized = ReadFace(f);
			for (size_t i = 0; i < amortized.size(); i++)
				for (int c = 0; c < 4; c++)
				{
					const double d = std::fabs(amortized[i][c] - whole[f][i][c]);
					worst = std::max(worst, d);
					difference += d;
					total += std::fabs(whole[f][i][c]);
				}
		}
		return difference / total;
	};
	double worstSettled = 0.0, worst = 0.0;
	const double settled = compare(worstSettled);
	ASSERT_GT(worstSettled, 0.2) << "the two suns' pictures differ";
	sky.sun = after;
	ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy, &amortization));
	const double jumped = compare(worst);
	WriteFacesPng("cloud-raytrace-sun-jump-amortized.png");
	EXPECT_LE(jumped, 0.02) << "mean absolute difference over the mean value";
	EXPECT_LE(worst, 0.05) << "the worst texel's channel";
	std::cout << "the frame after the sun's jump, amortized by 4: mean absolute difference " << 100.0 * jumped << " % of the mean (the settled picture "
			  << 100.0 * settled << " %), worst texel " << worst << " (" << worstSettled << ")" << std::endl;
}

TEST_P(CloudRaytraceDevice, ATurningViewThatKeepsItsTracedTexelsHoldsTheWholeTraceBitForBit)
{
	// A view turning across face 1 under a still sun, its combined depth
	// (swapped each frame, as the depth downscale does) holding a block of
	// geometry 2 km away, still or sliding 2 texels a frame. Traced once with
	// the kept texels (the light table's writes counted, the fades followed)
	// and once with every texel traced each frame (no count of the table's
	// writes), the faces are the same bit for bit in every traced range: at
	// once without amortization, after its pattern of 6 cells with it. The
	// kept view's first two frames are drawn under a sun a third of a degree
	// away (too little for a jump), whose texels each trace must have left.
	HazeAndABrightLight();
	sky.sun = vec3(0.5f, 0.3f, 0.81f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	context.viewStruct.depthTextureStyle = 1;
	context.viewStruct.frustum.nearZ = 0.0f;
	context.viewStruct.frustum.farZ = renderer.maxFadeDistanceMetres;
	const float blockDepth = 2000.0f / renderer.maxFadeDistanceMetres;
	for (int i = 0; i < 2; i++)
		view.framebuffer.GetCombinedDepthTexture(i)->ensureTextureArraySizeAndFormat(&platform, kCloudRaytraceFace, kCloudRaytraceFace, 1, 1,
																					  PixelFormat::RGBA_32_FLOAT, true, false, true);
	view.fades.source.followed = true;
	constexpr int kFrames = 10, kUseDepth = 2048;
	const size_t faceTexels = size_t(kCloudRaytraceFace) * kCloudRaytraceFace;
	auto depthOfFrame = [&](int frame, bool sliding) {
		std::vector<vec4> texels(6 * faceTexels, vec4(0.0f, 0.0f, 0.0f, 0.0f));
		const int x0 = 8 + (sliding ? 2 * frame : 0);
		for (int f = 0; f < 6; f++)
			for (int y = 20; y < 40; y++)
				for (int x = x0; x < x0 + 16; x++)
					texels[size_t(f) * faceTexels + size_t(y * kCloudRaytraceFace + x)] = vec4(blockDepth, blockDepth, 0.0f, 1.0f);
		return texels;
	};
	// Each frame's traced ranges of framebuffers 0 and 2, as bytes.
	auto run = [&](bool keep, int factor, bool sliding, std::vector<int> *modes) {
		renderer.SetLightTableTexture(view.lightTable, keep ? 1 : -1);
		for (int i : {0, 2})
		{
			device.Begin();
			platform.ClearTexture(context, view.framebuffer.GetFramebuffer(i), vec4(0.0f, 0.0f, 0.0f, 1.0f));
			EXPECT_TRUE(device.SubmitAndWait());
		}
		for (int f = 0; f < 6; f++)
			view.framebuffer.SetTracedRange(f, crossplatform::int4(0, 0, 0, 0));
		clouds::AmortizationStruct amortization;
		amortization.SetAmortization(factor);
		std::vector<std::vector<unsigned char>> frames;
		const vec3 sun = sky.sun;
		for (int frame = keep ? -2 : 0; frame < kFrames; frame++)
		{
			sky.sun = frame < 0 ? vec3(sun.x + 0.005f, sun.y, sun.z) : sun;
			const float x0 = 0.5f - 2.0f * float(std::max(frame, 0)) / float(kCloudRaytraceFace);
			view.framebuffer.SetFaceViewRegion(1, vec4(x0, 0.25f, x0 + 0.4f, 0.75f));
			view.framebuffer.SwapCombinedDepthTextures();
			const std::vector<vec4> depth = depthOfFrame(std::max(frame, 0), sliding);
			device.Begin();
			view.framebuffer.GetCombinedDepthTexture(0)->setTexels(context, depth.data(), 0, int(depth.size()));
			EXPECT_TRUE(device.SubmitAndWait());
			RunFrame(lumpy, &amortization, kUseDepth, nullptr, view.framebuffer.GetCombinedDepthTexture(0));
			amortization.NextFrame(0, 0, kCloudRaytraceFace, kCloudRaytraceFace);
			if (frame < 0)
				continue;
			if (modes)
				modes->push_back(renderer.GetCloudPerViewConstants().keepTraced);
			std::vector<unsigned char> bytes;
			for (int i : {0, 2})
				for (int f = 0; f < 6; f++)
				{
					const std::vector<unsigned char> face = device.ReadTexture(view.framebuffer.GetFramebuffer(i), {f});
					const crossplatform::int4 r = view.framebuffer.GetTracedRange(f);
					const size_t texel = face.size() / faceTexels;
					for (int y = r.y; y < r.w; y++)
						bytes.insert(bytes.end(), face.begin() + long(texel * size_t(y * kCloudRaytraceFace + r.x)),
									 face.begin() + long(texel * size_t(y * kCloudRaytraceFace + r.z)));
				}
			frames.push_back(bytes);
		}
		return frames;
	};
	struct Case
	{
		const char *name;
		int factor;
		bool sliding;
		int firstKept; // the first frame that keeps
	};
	std::vector<std::vector<unsigned char>> wholeTraces[2];
	for (const Case &c : {Case{"still depth", 1, false, 1}, Case{"sliding depth", 1, true, 1}, Case{"sliding depth, amortized by 4", 4, true, 6}})
	{
		std::vector<std::vector<unsigned char>> &whole = wholeTraces[c.sliding ? 1 : 0];
		if (whole.empty())
			whole = run(false, 1, c.sliding, nullptr);
		std::vector<int> modes;
		const std::vector<std::vector<unsigned char>> kept = run(true, c.factor, c.sliding, &modes);
		for (int frame = c.firstKept; frame < kFrames; frame++)
		{
			EXPECT_EQ(modes[size_t(frame)], 2) << c.name << ", frame " << frame;
			EXPECT_TRUE(kept[size_t(frame)] == whole[size_t(frame)]) << c.name << ": frame " << frame << " differs from the whole trace";
		}
		EXPECT_EQ(modes[0], 0) << c.name;
	}
	// The block's distance shows: the sliding depth moved the traced texels.
	EXPECT_FALSE(wholeTraces[0].back() == wholeTraces[1].back());
}

TEST_P(CloudRaytraceDevice, EveryFaceOfALumpyLayerMatchesTheCpuTwin)
{
	// Edge noise and Worley erosion on, fades that vary with distance and elevation.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.EdgeWorleyNoise = 0.4f;
	view.SetLight(vec3(8.0f, 9.0f, 10.0f), vec3(1.0f, 1.5f, 2.0f));
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	for (int t = 0; t < 3; t++)
		for (size_t i = 0; i < view.fadeTexels[t].size(); i++)
			view.fadeTexels[t][i] *= t == 0 ? 1.0f - 0.05f * float(i % 16) : 0.02f * float(i % 16 + i / 16 % 4);
	sky.sun = vec3(0.6f, -0.2f, 0.77f);
	context.viewStruct.cam_pos = vec3(3000.0f, -2000.0f, 400.0f);
	const std::vector<uint8_t> lumpy = Volume(Lumps);
	ASSERT_NO_FATAL_FAILURE(RunFrame(lumpy));

	clouds::CloudRaytraceScene scene = TwinScene(lumpy);
	const std::vector<unsigned char> noise = ReadVolume(renderer.GetNoiseVolumes().GetNoiseTexture3D());
	const std::vector<unsigned char> worley = ReadVolume(renderer.GetNoiseVolumes().GetSmallWorleyTexture());
	scene.noiseTexture3D = {noise.data(), clouds::TexelView::Format::Snorm8, renderer.GetNoiseVolumes().GetNoiseTexture3D()->GetWidth(),
							renderer.GetNoiseVolumes().GetNoiseTexture3D()->GetLength(), renderer.GetNoiseVolumes().GetNoiseTexture3D()->GetDepth(), true,
							true};
	scene.smallWorleyTexture3D = {worley.data(), clouds::TexelView::Format::Unorm8, 32, 32, 32, true, true};

	float largest = 0.0f;
	std::vector<std::pair<vec4, vec4>> pairs;
	for (int f = 0; f < 6; f++)
	{
		const std::vector<vec4> gpu = ReadFace(f);
		for (int y = 0; y < kCloudRaytraceFace; y++)
			for (int x = 0; x < kCloudRaytraceFace; x++)
			{
				const vec4 cpu = clouds::RaytraceTexel(scene, f, x, y);
				largest = std::max({largest, cpu.x, cpu.y, cpu.z});
				pairs.push_back({gpu[size_t(y * kCloudRaytraceFace + x)], cpu});
			}
	}
	ASSERT_GT(largest, 0.0f);
	// Per texel: the radiance within 3 % of the brightest texel, the
	// transmittance within 0.03; on average far closer.
	float worst[2] = {0.0f, 0.0f};
	double mean[2] = {0.0, 0.0};
	for (const auto &[g, c] : pairs)
	{
		const float colour = std::max({std::fabs(g.x - c.x), std::fabs(g.y - c.y), std::fabs(g.z - c.z)}) / largest;
		const float alpha = std::fabs(g.w - c.w);
		worst[0] = std::max(worst[0], colour);
		worst[1] = std::max(worst[1], alpha);
		mean[0] += colour;
		mean[1] += alpha;
	}
	EXPECT_LE(worst[0], 0.03f);
	EXPECT_LE(worst[1], 0.03f);
	EXPECT_LE(mean[0] / double(pairs.size()), 0.003);
	std::cout << "twin: radiance worst " << worst[0] * 100.0f << " % of the brightest, mean " << 100.0 * mean[0] / double(pairs.size())
			  << " %; transmittance worst " << worst[1] << ", mean " << mean[1] / double(pairs.size()) << std::endl;
	WriteFacesPng("cloud-raytrace-lumpy-faces.png");
}

namespace
{
	// The cube face and texel a direction falls on (the inverse of the face directions).
	void FaceTexel(vec3 d, int size, int &face, int &x, int &y)
	{
		const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
		float s, t;
		if (ax >= ay && ax >= az)
		{
			face = d.x > 0.0f ? 0 : 1;
			s = (d.x > 0.0f ? -d.z : d.z) / ax;
			t = -d.y / ax;
		}
		else if (ay >= az)
		{
			face = d.y > 0.0f ? 2 : 3;
			s = d.x / ay;
			t = (d.y > 0.0f ? d.z : -d.z) / ay;
		}
		else
		{
			face = d.z > 0.0f ? 4 : 5;
			s = (d.z > 0.0f ? d.x : -d.x) / az;
			t = -d.y / az;
		}
		x = std::clamp(int((s + 1.0f) * 0.5f * float(size)), 0, size - 1);
		y = std::clamp(int((t + 1.0f) * 0.5f * float(size)), 0, size - 1);
	}
}

// Cumulus over a camera near the ground under the real sky of the sky
// renderer (its light table and fades) at noon and at sunset: a panorama of
// the clouds over the sky behind them, tone-mapped.
TEST_P(CloudRaytraceDevice, CumulusAtNoonAndAtSunsetArePicturedUnderTheRealSky)
{
	sky::SkyKeyframer skyKeyframer{nullptr, nullptr, 16, 32, 300.0f};
	skyKeyframer.SetNumAltitudes(4);
	// Noon: the sun at its highest; sunset: the last time it stands 3 degrees up.
	float noon = 0.0f, sunset = 0.0f, highest = -2.0f;
	for (int i = 0; i < 1000; i++)
	{
		const float t = float(i) / 1000.0f, z = skyKeyframer.GetDirectionToSunAt(t).z;
		if (z > highest)
		{
			highest = z;
			noon = t;
		}
		if (z > 0.05f)
			sunset = t;
	}
	ASSERT_GT(highest, 0.3f);
	// Dense cloud: 5 per km at full density.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.EdgeWorleyNoise = 0.3f;
	k.extinction = 0.005f;
	context.viewStruct.view_id = 3;
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 100.0f);
	for (const auto &[name, time] : {std::pair<const char *, float>{"cloud-raytrace-cumulus-noon.png", noon}, {"cloud-raytrace-cumulus-sunset.png", sunset}})
	{
		SCOPED_TRACE(name);
		skyKeyframer.SetTime(time);
		sky::BaseSkyRenderer skyRenderer{&skyKeyframer, nullptr};
		sky::LocalFadeTextures *fades = DrawSkyFades(skyKeyframer, skyRenderer);

		// Cumulus: towers with flat bases, self-shadowed toward this sun as the generator shades them.
		const vec3 sun = skyKeyframer.GetDirectionToSun();
		std::vector<float> density(size_t(kWidth * kLength * kHeight));
		for (int z = 0; z < kHeight; z++)
			for (int y = 0; y < kLength; y++)
				for (int x = 0; x < kWidth; x++)
				{
					const vec4 lump = Lumps((x + 0.5f) / kWidth, (y + 0.5f) / kLength, (z + 0.5f) / kHeight);
					density[size_t((z * kLength + y) * kWidth + x)] = z == 0 ? 0.0f : lump.x;
				}
		std::vector<uint8_t> volume(density.size() * 4);
		for (int z = 0; z < kHeight; z++)
			for (int y = 0; y < kLength; y++)
				for (int x = 0; x < kWidth; x++)
				{
					const vec4 t = clouds::GpuCloudDensity::TransformTexel(density, crossplatform::int3(kWidth, kLength, kHeight),
																		   vec3(kWidthKm, kWidthKm, kHeightKm), sun, k.extinction * 1000.0f, true, x, y, z);
					for (int c = 0; c < 4; c++)
						volume[size_t((z * kLength + y) * kWidth + x) * 4 + size_t(c)] = uint8_t(std::lround(255.0f * std::clamp(t[c], 0.0f, 1.0f)));
				}
		renderer.SetSkyInterface(&skyKeyframer);
		renderer.SetLightTableTexture(skyRenderer.GetLightTableTexture());
		ASSERT_NE(fades, nullptr);
		device.Begin();
		for (int i = 0; i < 3; i++)
		{
			crossplatform::Texture *t = renderer.GetRingTexture(i);
			t->ensureTexture3DSizeAndFormat(&platform, kWidth, kLength, kHeight, PixelFormat::RGBA_8_UNORM, true, 1, false);
			t->setTexels(context, volume.data(), 0, int(kTexels));
		}
		k.time += 0.001f; // a new volume: mix it again
		renderer.PreRenderUpdate(context, 1.0f);
		renderer.Render(context, 1.0f, 0, 2, nullptr, nullptr, true, nullptr, nullptr, &view.framebuffer, fades);
		ASSERT_TRUE(device.SubmitAndWait());
		context.frameNumber++;

		// The sky behind: inscatter and skylight to the end of the fade.
		auto floats = [&](crossplatform::Texture *t) {
			const std::vector<unsigned char> bytes = Read(t, 16);
			std::vector<float> f(bytes.size() / 4);
			if (!f.empty())
				std::memcpy(f.data(), bytes.data(), f.size() * 4);
			return f;
		};
		const std::vector<float> insc = floats(fades->inscatterTexture), skyl = floats(fades->skylightTexture);
		const int fadeWidth = fades->inscatterTexture->GetWidth(), fadeHeight = fades->inscatterTexture->GetLength();
		std::vector<std::vector<vec4>> faces;
		for (int f = 0; f < 6; f++)
			faces.push_back(ReadFace(f));
		constexpr int W = 256, H = 96;
		std::vector<vec3> picture;
		float brightest = 0.0f;
		for (int py = 0; py < H; py++)
			for (int px = 0; px < W; px++)
			{
				const float azimuth = 6.2831853f * (px + 0.5f) / W, elevation = (60.0f - 70.0f * (py + 0.5f) / H) * 3.14159265f / 180.0f;
				const vec3 d(std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation), std::sin(elevation));
				int face, x, y;
				FaceTexel(d, kCloudRaytraceFace, face, x, y);
				const vec4 &c = faces[size_t(face)][size_t(y * kCloudRaytraceFace + x)];
				const int fy = std::clamp(int(0.5f * (1.0f - d.z) * fadeHeight), 0, fadeHeight - 1);
				const size_t s = size_t(fy * fadeWidth + fadeWidth - 1) * 4;
				const vec3 behind(insc[s] + skyl[s], insc[s + 1] + skyl[s + 1], insc[s + 2] + skyl[s + 2]);
				const vec3 seen = vec3(c.x, c.y, c.z) + behind * c.w;
				picture.push_back(seen);
				brightest = std::max({brightest, seen.x, seen.y, seen.z});
			}
		ASSERT_GT(brightest, 0.0f);
		std::vector<unsigned char> rgba;
		for (const vec3 &p : picture)
		{
			for (float c : {p.x, p.y, p.z})
				rgba.push_back((unsigned char)(255.0f * std::sqrt(1.0f - std::exp(-3.0f * c / brightest))));
			rgba.push_back(255);
		}
		test::WritePng(name, W, H, rgba);
		renderer.SetLightTableTexture(nullptr);
		skyRenderer.InvalidateDeviceObjects();
	}
	renderer.SetSkyInterface(&sky);
}

// An opaque, absorbing deck over the camera hides the sky and has no light of
// its own: what is seen of it is the air in front of it, the sky's inscatter
// toward the view with its Rayleigh and Mie phases and its skylight, read
// from the fades at the deck's distance (which the raytrace writes beside
// it). The CPU twin of that term on the same fades is the reference; away
// from the sun the fades without their phases are several times brighter.
// By day, and at the end of civil twilight under a high moon, where the
// air's light is still the sun's.
TEST_P(CloudRaytraceDevice, TheAirInFrontOfAnOpaqueDeckTakesTheSkysPhaseFunctions)
{
	using vanto::test::kDegrees;
	for (const float sunElevationDegrees : {35.0f, -5.0f})
	{
		SCOPED_TRACE(sunElevationDegrees);
		CheckTheAirInFrontOfAnOpaqueDeck(150.0f * kDegrees, sunElevationDegrees * kDegrees, 330.0f * kDegrees, 40.0f * kDegrees);
	}
}

void CloudRaytraceDevice::CheckTheAirInFrontOfAnOpaqueDeck(float sunAzimuth, float sunElevation, float moonAzimuth, float moonElevation)
{
	sky::SkyKeyframer model{nullptr, nullptr, 16, 32, 300.0f};
	model.SetNumAltitudes(4);
	model.OverrideSunDirection(sunAzimuth, sunElevation);
	model.OverrideMoonDirection(moonAzimuth, moonElevation);
	sky::BaseSkyRenderer skyRenderer{&model, nullptr};
	sky::LocalFadeTextures *fades = DrawSkyFades(model, skyRenderer);
	ASSERT_NE(fades, nullptr);
	// Optical depth 40 straight through the deck; nothing scattered by it.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.extinction = 0.02f;
	k.directLight = k.indirectLight = k.ambientLight = 0.0f;
	const std::vector<uint8_t> deck = Volume([](float, float, float) { return vec4(1.0f, 1.0f, 1.0f, 1.0f); });
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 100.0f);
	renderer.SetSkyInterface(&model);
	// The fades span the sky's distances, as the weather renderer tells the clouds.
	renderer.maxFadeDistanceMetres = model.GetMaxDistanceKm() * 1000.0f;
	ASSERT_NO_FATAL_FAILURE(RunFrame(deck, nullptr, 0, fades));

	clouds::CloudRaytraceScene scene;
	scene.constants = &renderer.GetCloudConstants();
	std::vector<sky::float4> fadeTexels[3];
	clouds::TexelView *views[3] = {&scene.loss, &scene.inscatter, &scene.skylight};
	crossplatform::Texture *textures[3] = {fades->lossTexture, fades->inscatterTexture, fades->skylightTexture};
	for (int i = 0; i < 3; i++)
	{
		fadeTexels[i] = test::DecodeFloatTexels(Read(textures[i], 16));
		*views[i] = {fadeTexels[i].data(), clouds::TexelView::Format::Float32, textures[i]->GetWidth(), textures[i]->GetLength(), 1, false, false};
	}
	float worst = 0.0f;
	double unphased = 0.0;
	int compared = 0;
	for (int f : {0, 1, 2, 3, 4})
	{
		const std::vector<vec4> colour = ReadFace(f), nearFar = ReadFace(f, 2);
		for (int y = 0; y < kCloudRaytraceFace; y++)
			for (int x = 0; x < kCloudRaytraceFace; x++)
			{
				const vec3 d = crossplatform::CubeTexelDirection(f, x, y, kCloudRaytraceFace);
				// Above 15 degrees the deck lies well within the fades' distance.
				if (d.z < 0.26f)
					continue;
				const vec4 &c = colour[size_t(y * kCloudRaytraceFace + x)];
				ASSERT_LT(c.w, 0.01f) << "the deck is opaque";
				clouds::CloudRay ray;
				ray.transmittance = c.w;
				ray.meanKm = nearFar[size_t(y * kCloudRaytraceFace + x)].y;
				const vec3 expected = clouds::AerialPerspective(scene, ray, d);
				const vec3 uv(std::sqrt(ray.meanKm / model.GetMaxDistanceKm()), 0.5f * (1.0f - d.z), 0.5f);
				const vec4 withoutPhases = scene.inscatter.Sample(uv) + scene.skylight.Sample(uv);
				for (int ch = 0; ch < 3; ch++)
				{
					worst = std::max(worst, std::fabs(c[ch] / expected[ch] - 1.0f));
					unphased += withoutPhases[ch] / c[ch] / 3.0;
				}
				compared++;
			}
	}
	ASSERT_GT(compared, 1000);
	EXPECT_LE(worst, 0.02f) << "the air in front of the deck against its CPU twin, per channel";
	std::cout << "air in front of an opaque deck: worst " << worst * 100.0f << " % off the CPU twin over " << compared
			  << " texels; the fades without phases are on average " << unphased / compared << " times as bright" << std::endl;
	renderer.SetSkyInterface(&sky);
	skyRenderer.InvalidateDeviceObjects();
}

// A deck over the camera at night, on the first day of 2000 at latitude and
// longitude 0, where the sun is well below the horizon. At 23 h the moon is
// down too: the deck is lit by the sky alone and can be no brighter than the
// clear sky that lights it. On the CPU there is no direct light at the deck
// and its ambient light is below the zenith's radiance from the ground (the
// fades' far end straight up); on the GPU the deck seen straight up lies
// between what its diffuse transmittance passes of the light table's ambient
// and that ambient with the air in front, and below the clear zenith. At 5 h
// the moon stands 45 degrees up and lights the deck more than its ambient
// light could. Both ways the deck's texels above 30 degrees match the CPU
// twin of the march on the sky's own light table and fades.
TEST_P(CloudRaytraceDevice, ADeckAtNightIsLitByTheMoonOrNoBrighterThanTheSkyThatLightsIt)
{
	// Optical depth 10 straight through the deck, which scatters as the keyframe's defaults say.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.extinction = 0.005f;
	const float depthThrough = k.extinction * 1000.0f * kHeightKm;
	const std::vector<uint8_t> deck = Volume([&](float, float, float z) {
		const float above = clouds::EncodeOpticalDepth(depthThrough * (1.0f - z));
		return vec4(1.0f, above, above, 1.0f);
	});
	const float passed = clouds::DiffuseTransmittance(depthThrough, Layer().lightAsymmetry);
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 100.0f);
	for (const float hours : {23.0f, 5.0f})
	{
		SCOPED_TRACE(hours);
		const bool moonUp = hours < 12.0f;
		sky::SkyKeyframer model{nullptr, nullptr, 16, 32, 300.0f};
		model.SetNumAltitudes(4);
		model.SetTime(hours / 24.0f);
		sky::BaseSkyRenderer skyRenderer{&model, nullptr};
		sky::LocalFadeTextures *fades = DrawSkyFades(model, skyRenderer);
		ASSERT_NE(fades, nullptr);
		ASSERT_LT(model.GetDirectionToSun().z, -0.25f);
		if (moonUp)
			ASSERT_GT(model.GetDirectionToMoon().z, 0.6f);
		else
			ASSERT_LT(model.GetDirectionToMoon().z, -0.5f);
		renderer.SetSkyInterface(&model);
		renderer.SetLightTableTexture(skyRenderer.GetLightTableTexture());
		renderer.maxFadeDistanceMetres = model.GetMaxDistanceKm() * 1000.0f;
		ASSERT_NO_FATAL_FAILURE(RunFrame(deck, nullptr, 0, fades));

		// The light table's rows: at night the table starts at the top of the
		// planet's shadow, clamped to the sky's highest altitude, and the deck
		// below reads its first texel.
		crossplatform::Texture *lightTable = skyRenderer.GetLightTableTexture();
		const int tableWidth = lightTable->GetWidth();
		std::vector<sky::float4> tableTexels = test::DecodeFloatTexels(Read(lightTable, 16));
		ASSERT_EQ(tableTexels.size(), size_t(tableWidth) * 4);
		const sky::float4 &tableAmbient = tableTexels[size_t(2 * tableWidth)];
		const crossplatform::vec2 shadow = model.GetShadowAltitudeScaleOffset();
		const float tableAltitudeKm = sky::LightTableAltitudeKm(0, tableWidth, -shadow.y / shadow.x, model.GetMaxAltitudeKm());
		const sky::float4 cpuTableAmbient = model.GetAmbient(tableAltitudeKm);
		// The fades: row 0 looks straight up, the last column is their far end, and the deck lies 0.9 km away.
		std::vector<sky::float4> fadeTexels[3];
		clouds::CloudRaytraceScene scene = TwinScene(deck);
		clouds::TexelView *views[3] = {&scene.loss, &scene.inscatter, &scene.skylight};
		crossplatform::Texture *textures[3] = {fades->lossTexture, fades->inscatterTexture, fades->skylightTexture};
		for (int t = 0; t < 3; t++)
		{
			fadeTexels[t] = test::DecodeFloatTexels(Read(textures[t], 16));
			*views[t] = {fadeTexels[t].data(), clouds::TexelView::Format::Float32, textures[t]->GetWidth(), textures[t]->GetLength(), 1, false, false};
		}
		scene.lightTable = {tableTexels.data(), clouds::TexelView::Format::Float32, tableWidth, 4, 1, false, false};
		crossplatform::Texture *noiseVolume = renderer.GetNoiseVolumes().GetNoiseTexture3D();
		const std::vector<unsigned char> noise = ReadVolume(noiseVolume), worley = ReadVolume(renderer.GetNoiseVolumes().GetSmallWorleyTexture());
		scene.noiseTexture3D = {noise.data(), clouds::TexelView::Format::Snorm8, noiseVolume->GetWidth(), noiseVolume->GetLength(), noiseVolume->GetDepth(), true, true};
		scene.smallWorleyTexture3D = {worley.data(), clouds::TexelView::Format::Unorm8, 32, 32, 32, true, true};
		const int fadeWidth = fades->inscatterTexture->GetWidth();
		const sky::float4 zenith = fadeTexels[1][size_t(fadeWidth - 1)] + fadeTexels[2][size_t(fadeWidth - 1)];
		const int front = std::clamp(int(std::lround(std::sqrt((kBaseKm - 0.1f) / model.GetMaxDistanceKm()) * float(fadeWidth))), 0, fadeWidth - 1);
		const sky::float4 airInFront = fadeTexels[1][size_t(front)] + fadeTexels[2][size_t(front)];
		const vec3 direct = model.GetDirectLight(kBaseKm);
		const sky::float4 base = model.GetAmbient(kBaseKm);
		const std::vector<vec4> face = ReadFace(4);
		const vec4 c = face[size_t((kCloudRaytraceFace / 2) * kCloudRaytraceFace + kCloudRaytraceFace / 2)];
		ASSERT_LT(c.w, 0.01f) << "the deck is opaque";
		for (int ch = 0; ch < 3; ch++)
		{
			SCOPED_TRACE(ch);
			EXPECT_NEAR(tableAmbient[ch], cpuTableAmbient[ch], 0.01f * cpuTableAmbient[ch]) << "the light table's ambient on the GPU and the CPU";
			EXPECT_LE(tableAmbient[ch], base[ch]);
			EXPECT_LT(base[ch], zenith[ch]) << "the ambient light at the deck's base against the clear zenith";
			EXPECT_GT(c[ch], 0.9f * passed * tableAmbient[ch]);
			if (moonUp)
			{
				// A waning crescent's beam against the sky's mean radiance,
				// starlight and moonlit air.
				EXPECT_GT(direct[ch], 5.0f * base[ch]) << "the moonlight at the deck";
				EXPECT_GT(c[ch], 1.5f * (tableAmbient[ch] + airInFront[ch])) << "the deck against what its ambient light gives";
			}
			else
			{
				EXPECT_EQ(direct[ch], 0.0f);
				EXPECT_LT(c[ch], tableAmbient[ch] + airInFront[ch]);
				EXPECT_LT(c[ch], zenith[ch]) << "the deck against the clear zenith";
			}
		}
		float worst = 0.0f;
		int compared = 0;
		for (int y = 0; y < kCloudRaytraceFace; y++)
			for (int x = 0; x < kCloudRaytraceFace; x++)
			{
				if (crossplatform::CubeTexelDirection(4, x, y, kCloudRaytraceFace).z < 0.5f)
					continue;
				const vec4 g = face[size_t(y * kCloudRaytraceFace + x)], cpu = clouds::RaytraceTexel(scene, 4, x, y);
				for (int ch = 0; ch < 3; ch++)
					worst = std::max(worst, std::fabs(g[ch] / cpu[ch] - 1.0f));
				compared++;
			}
		ASSERT_GT(compared, 1000);
		EXPECT_LE(worst, 0.02f) << "the deck against its CPU twin, per channel";
		std::cout << hours << " h: direct light at the deck's base " << direct.x << ", " << direct.y << ", " << direct.z << "; ambient there "
				  << base.x << ", " << base.y << ", " << base.z << " (the light table's, at " << tableAltitudeKm << " km, " << tableAmbient.x << ", "
				  << tableAmbient.y << ", " << tableAmbient.z << "); clear zenith " << zenith.x << ", " << zenith.y << ", " << zenith.z
				  << "; the deck straight up " << c.x << ", " << c.y << ", " << c.z << " (deck / zenith " << c.x / zenith.x << ", " << c.y / zenith.y
				  << ", " << c.z / zenith.z << "); " << worst * 100.0f << " % off the CPU twin at worst" << std::endl;
		renderer.SetLightTableTexture(nullptr);
		renderer.SetSkyInterface(&sky);
		skyRenderer.InvalidateDeviceObjects();
	}
}

TEST_P(CloudRaytraceDevice, APointLightInsideTheCloudLightsTheLightPassAndAnUnlitViewClearsIt)
{
	const std::vector<uint8_t> slab = Volume([](float, float, float) { return vec4(0.3f, 1.0f, 1.0f, 1.0f); });
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	view.SetLight(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f));
	// Half a km above the camera, in the layer (base 1 km): a lamp reaching 3 km.
	renderer.SetPointSource(1, vec3(0.0f, 0.0f, 1500.0f), 20.0f, 3000.0f, vec3(50.0f, 40.0f, 30.0f));
	const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
	auto lightpassMean = [&]() {
		crossplatform::Texture *t = view.framebuffer.GetLightpassTexture();
		const int size = t->GetWidth();
		const std::vector<unsigned char> bytes = device.ReadTexture(t, {4});
		double sum = 0.0;
		for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
		{
			uint16_t h;
			std::memcpy(&h, &bytes[i], 2);
			sum += test::HalfBitsToFloat(h);
		}
		return sum / double(size * size);
	};
	ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	device.Begin();
	EXPECT_TRUE(renderer.Render(context, 1.0f, 0, 2, nullptr, nullptr, true, &region, nullptr, &view.framebuffer, &view.fades));
	ASSERT_TRUE(device.SubmitAndWait());
	const double lit = lightpassMean();
	EXPECT_GT(lit, 0.0) << "the lamp's light scattered by the cloud overhead";
	EXPECT_FALSE(view.framebuffer.IsLightpassCleared());
	// The lamp expires; the next unlit view clears the texture and says so.
	device.Begin();
	for (int i = 0; i < 9; i++)
		renderer.PreRenderUpdate(context, 1.0f);
	EXPECT_EQ(renderer.GetPointSourceCount(), 0);
	EXPECT_FALSE(renderer.Render(context, 1.0f, 0, 2, nullptr, nullptr, true, &region, nullptr, &view.framebuffer, &view.fades));
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(view.framebuffer.IsLightpassCleared());
	EXPECT_EQ(lightpassMean(), 0.0);
	std::cout << "point light: mean light-pass radiance overhead " << lit << std::endl;
}

VANTO_DEVICE_SUITE(CloudRaytraceDevice, test::kDrawing);
