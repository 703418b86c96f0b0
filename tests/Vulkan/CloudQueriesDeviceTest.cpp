// The cloud queries on lavapipe, over an uploaded slab of known density: a
// point query returns the volume's density (the CPU sample) once its result
// has come back, and 0 outside the layer; a line query returns the slab's
// optical depth along its path; the sun's occlusion is near 1 behind a thick
// layer and 0 under a clear sky. The cross-section panel shows a box of
// cloud where it lies in the layer (cloud-cross-sections.png).
#include "CloudLayerDeviceFixture.h"

#include "Clouds/CloudVolumeMath.h"
#include "Platform/Vulkan/Texture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <iostream>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;

namespace
{
	using namespace test::cloudlayer;

	// Density in the layer's unit box [low, high) (each a unit position), zero elsewhere.
	std::vector<uint8_t> Box(uint8_t density, vec3 low, vec3 high)
	{
		std::vector<uint8_t> v(kTexels * 4);
		for (size_t z = 0; z < size_t(kHeight); z++)
			for (size_t i = 0; i < size_t(kWidth * kLength); i++)
			{
				const vec3 unit((float(i % kWidth) + 0.5f) / kWidth, (float(i / kWidth) + 0.5f) / kLength, (float(z) + 0.5f) / kHeight);
				const bool inside = unit.x >= low.x && unit.x < high.x && unit.y >= low.y && unit.y < high.y && unit.z >= low.z && unit.z < high.z;
				uint8_t *t = &v[4 * (z * kWidth * kLength + i)];
				t[0] = inside ? density : 0;
				t[1] = 200;
				t[2] = 100;
				t[3] = 255;
			}
		return v;
	}

	// Density in the layer's unit height band [low, high), everywhere across it.
	std::vector<uint8_t> Slab(uint8_t density, float low, float high)
	{
		return Box(density, vec3(0.0f, 0.0f, low), vec3(1.0f, 1.0f, high));
	}

	class CloudQueriesDevice : public test::CloudLayerDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(CloudLayerDeviceTest::SetUp());
			keyframer.CreateKeyframe(0.0f);
			clouds::CloudKeyframe *k = keyframer.GetKeyframe(0);
			k->cloudWidth = 10.0f;
			k->cloudHeight = 2.0f;
			k->cloudBase = 1.0f;
			k->extinction = 0.002f;
			keyframer.Update(0.0f);
			// The layer as drawn, without the ring's smoothing toward the keyframe.
			*keyframer.GetInterpolatedKeyframe() = *k;
			RestoreRenderer();
		}

		void RunFrame(const std::vector<uint8_t> &volume)
		{
			BeginFrame(volume, volume);
			renderer.PreRenderUpdate(context, 1.0f);
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		// The layer's point at unit coordinates, km.
		vec3 LayerPoint(float u, float v, float w) const
		{
			const clouds::CloudConstants &c = const_cast<test::UploadedVolumesRenderer &>(renderer).GetCloudConstants();
			return vec3(c.cornerPosKm.x + u / c.inverseScales.x, c.cornerPosKm.y + v / c.inverseScales.y, c.cornerPosKm.z + w / c.inverseScales.z);
		}
	};
}

TEST_P(CloudQueriesDevice, APointQueryReturnsTheDensityAtItsPositionThreeFramesAfterItIsAsked)
{
	const std::vector<uint8_t> slab = Slab(48, 0.25f, 0.75f);
	ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	const clouds::CloudVolumeView view{slab.data(), kWidth, kLength, kHeight, true};
	const vec3 inside = LayerPoint(0.3f, 0.6f, 0.5f), above = LayerPoint(0.3f, 0.6f, 1.5f);
	const float expected = clouds::SampleCloudDensity(view, vec3(0.3f, 0.6f, 0.5f));
	ASSERT_NEAR(expected, 48.0f / 255.0f, 1e-4f);

	// Asked before this frame's update: dispatched in it, and read back once
	// the device has finished it, as many frames later as the back end's
	// read-back ring holds (three on Vulkan).
	const int64_t asked = context.frameNumber;
	EXPECT_EQ(renderer.GetVolumeQuery(5, inside).valid, 0);
	EXPECT_EQ(renderer.GetVolumeQuery(5, inside).valid, 0) << "twice in one frame before an update";
	renderer.GetVolumeQuery(6, above);
	clouds::VolumeQueryResult r;
	int64_t answered = 0;
	for (int f = 0; f < 6 && !r.valid; f++)
	{
		answered = context.frameNumber;
		ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
		r = renderer.GetVolumeQuery(5, inside);
	}
	ASSERT_EQ(r.valid, 1);
	EXPECT_EQ(answered - asked, GetParam()->bufferReadBackFrames) << "frames from asking to a valid answer";
	EXPECT_NEAR(r.density, expected, 0.01f * expected);
	EXPECT_NEAR(r.pos.x, inside.x, 1e-4f);
	const clouds::VolumeQueryResult outside = renderer.GetVolumeQueryResult(6);
	EXPECT_EQ(outside.valid, 1);
	EXPECT_EQ(outside.density, 0.0f);
	std::cout << "point query after " << answered - asked << " frames: density " << r.density << ", CPU " << expected << std::endl;
}

TEST_P(CloudQueriesDevice, ALineQueryThroughASlabReturnsItsOpticalDepth)
{
	const std::vector<uint8_t> slab = Slab(48, 0.25f, 0.75f);
	ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	const clouds::CloudConstants &c = renderer.GetCloudConstants();
	const float thicknessMetres = 0.5f * 1000.0f / c.inverseScales.z;
	const float vertical = 48.0f / 255.0f * c.extinction * thicknessMetres;
	struct Line
	{
		vec3 start, end;
		float cosine;
	};
	const vec3 below = LayerPoint(0.5f, 0.5f, -0.5f), top = LayerPoint(0.5f, 0.5f, 1.5f);
	// A slanted line crosses the layer 60 degrees from the vertical, and runs 3 km across it.
	const vec3 slanted = top + vec3(2.0f / c.inverseScales.z * std::tan(1.0471976f), 0.0f, 0.0f);
	const Line lines[] = {{below, top, 1.0f}, {below, slanted, 0.5f}, {top, below, 1.0f}};
	for (int f = 0; f < 5; f++)
	{
		for (int i = 0; i < 3; i++)
			renderer.GetLineQuery(10 + i, lines[i].start, lines[i].end);
		ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	}
	for (int i = 0; i < 3; i++)
	{
		SCOPED_TRACE(i);
		const clouds::LineQueryResult r = renderer.GetLineQuery(10 + i, lines[i].start, lines[i].end);
		ASSERT_EQ(r.valid, 1);
		const float expected = vertical / lines[i].cosine;
		EXPECT_NEAR(r.opticalDepth, expected, 0.02f * expected);
		EXPECT_NEAR(r.visibility, std::exp(-r.opticalDepth), 1e-4f);
		std::cout << "line " << i << ": optical depth " << r.opticalDepth << ", slab " << expected << ", first cloud at " << r.cloudDistanceKm
				  << " km" << std::endl;
	}
}

TEST_P(CloudQueriesDevice, TheSunBehindAThickLayerIsHiddenAndUnderAClearSkyIsNot)
{
	sky.sun = vec3(0.0f, 0.6f, 0.8f);
	const vec3 ground(0.0f, 0.0f, 0.0f);
	EXPECT_EQ(renderer.GetSunOcclusion(context, ground), 1.0f) << "the first answer, before any result";
	const std::vector<uint8_t> thick = Slab(255, 0.0f, 1.0f), clear = Slab(0, 0.0f, 1.0f);
	for (const auto &[volume, low, high] : {std::tuple{&thick, 0.95f, 1.0f}, std::tuple{&clear, 0.0f, 0.0f}})
	{
		// A fresh volume: the mix runs again only for a new keyframe state.
		renderer.InvalidateDeviceObjects();
		renderer.RestoreDeviceObjects(&platform);
		float occlusion = -1.0f;
		for (int f = 0; f < 5; f++)
		{
			occlusion = renderer.GetSunOcclusion(context, ground);
			ASSERT_NO_FATAL_FAILURE(RunFrame(*volume));
		}
		occlusion = renderer.GetSunOcclusion(context, ground);
		EXPECT_GE(occlusion, low);
		EXPECT_LE(occlusion, high);
		std::cout << "sun occlusion " << occlusion << std::endl;
	}
}

TEST_P(CloudQueriesDevice, TheCrossSectionsShowABoxOfCloudWhereItLies)
{
	keyframer.GetCloudGridInterface()->SetWrap(false);
	const std::vector<uint8_t> box = Box(200, vec3(0.25f, 0.375f, 0.25f), vec3(0.5f, 0.875f, 0.75f));
	for (int f = 0; f < 3; f++)
		ASSERT_NO_FATAL_FAILURE(RunFrame(box));
	constexpr int W = 256, H = 100;
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("cross sections"));
	target->ensureTexture2DSizeAndFormat(&platform, W, H, PixelFormat::RGBA_8_UNORM, false, true);
	device.Begin();
	target->activateRenderTarget(context, 0, 0);
	platform.Clear(context, crossplatform::vec4(0.0f, 0.0f, 1.0f, 1.0f));
	renderer.RenderCrossSections(context, 0, 0, W, H);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	const std::vector<unsigned char> pixels = Read(target.get());
	ASSERT_EQ(pixels.size(), size_t(W * H * 4));
	test::WritePng("cloud-cross-sections.png", W, H, pixels);

	// The combined volume's panel, the fourth: panels of min((256 - 8) / 3, 100 / 2) = 50,
	// the vertical section 50 x 2 km / 10 km = 10 high at y 4, the horizontal one at y 18.
	const clouds::CloudVolumeView view{box.data(), kWidth, kLength, kHeight, true};
	const int x0 = 3 * 51 + 4;
	struct Section
	{
		int y, height;
		bool vertical;
	};
	int inside = 0, worst = 0;
	for (const Section &s : {Section{4, 10, true}, Section{18, 50, false}})
		for (int y = s.y; y < s.y + s.height; y++)
			for (int x = x0; x < x0 + 50; x++)
			{
				const float u = (float(x - x0) + 0.5f) / 50.0f, v = (float(y - s.y) + 0.5f) / float(s.height);
				const vec3 unit = s.vertical ? vec3(u, 0.5f, 1.0f - v) : vec3(u, 1.0f - v, 0.5f);
				const int expected = int(std::lround(255.0f * clouds::SampleCloudDensity(view, unit)));
				const unsigned char *p = &pixels[size_t(y * W + x) * 4];
				worst = std::max(worst, std::abs(int(p[0]) - expected));
				EXPECT_EQ(p[0], p[1]) << "grey";
				inside += expected > 150 ? 1 : 0;
			}
	EXPECT_LE(worst, 3) << "levels from the volume's density";
	EXPECT_GT(inside, 200) << "the box is seen in both sections";
	std::cout << "cross sections: worst difference " << worst << " of 255, " << inside << " pixels inside the box" << std::endl;
}

VANTO_DEVICE_SUITE(CloudQueriesDevice, test::kDrawing);
