// A lightning strike on lavapipe with validation on. The bolt's vertices,
// read back from the GPU, must form a connected path from the strike's start
// to within one segment of its end, and every branch must start on its
// parent. The drawn main channel must send the power of a channel of the
// strike's thickness at its radiance, however few pixels it covers, a near
// depth quad over half the view must hide it there, and clouds in front of
// it dim it as their CPU twin says. Writes lightning-strike.png beside the
// test program.
#include "RendererDeviceFixture.h"

#include "Weather/LightningRenderer.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "support/BytesAs.h"
#include "support/FixedSkyInterface.h"
#include "support/ReversedView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace vanto;
using clouds::LightningVertex;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kLightningWidth = 128, kLightningHeight = 96;
	constexpr float kLightningVerticalFov = 1.0f;

	class LightningDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			const float eye[3] = {0.0f, 0.0f, 10.0f}, forward[3] = {0.0f, 1.0f, 0.35f};
			const float horizontalFov = 2.0f * std::atan(std::tan(kLightningVerticalFov / 2.0f) * float(kLightningWidth) / float(kLightningHeight));
			test::SetReversedView(context.viewStruct, eye, forward, horizontalFov, kLightningVerticalFov, 1.0f, 0.0f);

			strike.startPos = vec3(-400.0f, 4000.0f, 2500.0f);
			strike.endPos = vec3(400.0f, 4000.0f, 0.0f);
			strike.numLevels = 3;
			strike.numBranches = 4;
			strike.roughness = 0.15f;
			strike.fractalSeed = 5;
			strike.branchAngleRadians = 0.6f;
			strike.strikeThicknessMetres = 0.5f;
			strike.maxRadiance = 1000.0f;
			strike.colour = vec3(0.8f, 0.85f, 1.0f);
			strike.minPixelWidth = 1.5f;
			strike.progress = 3.0f; // the leader has long arrived
			strike.duration = 0.5f;

			fb.reset(platform.CreateFramebuffer("lightning"));
			fb->SetFormat(PixelFormat::RGBA_32_FLOAT);
			fb->SetWidthAndHeight(kLightningWidth, kLightningHeight, 1);
			fb->RestoreDeviceObjects(&platform);
			renderer.RestoreDeviceObjects(&platform);
		}

		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			fb.reset();
			depth.reset();
			RendererDeviceTest::TearDown();
		}

		// Draws the strike for a few frames, copying its vertex buffers back
		// each time; returns the last frame's pixels, and the first frame's
		// vertices of levels 0 to 2 in vertices.
		std::vector<float> Draw(crossplatform::Texture *depthTexture, const clouds::LightningCloudView &clouds = clouds::LightningCloudView())
		{
			constexpr int kFrames = 4; // the read-back trails by three frames
			for (int frame = 0; frame < kFrames; frame++)
			{
				context.frameNumber = frame + 1;
				device.Begin();
				if (frame == kFrames - 1)
					for (int level = 0; level < 3; level++)
					{
						crossplatform::StructuredBuffer<LightningVertex> &b = renderer.GetVertexBuffer(level);
						const LightningVertex *read = b.OpenReadBuffer(context);
						vertices[level].assign(read, read ? read + b.GetCount() : read);
						b.CloseReadBuffer(context);
					}
				fb->Activate(context);
				fb->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
				renderer.RenderBolt(context, strike, 300000.0f, depthTexture, vec4(0.0f, 0.0f, 1.0f, 1.0f), clouds, 1.0f);
				fb->Deactivate(context);
				for (int level = 0; level < 3; level++)
					renderer.GetVertexBuffer(level).CopyToReadBuffer(context);
				EXPECT_TRUE(device.SubmitAndWait());
			}
			return test::BytesAs<float>(Read(fb->GetTexture(), 16));
		}

		// Over a dark night sky, exposed so that the channel's pixels saturate, sRGB.
		static void WritePicture(const char *name, const std::vector<float> &rgba)
		{
			std::vector<unsigned char> png(size_t(kLightningWidth) * kLightningHeight * 4);
			for (size_t p = 0; p < size_t(kLightningWidth) * kLightningHeight; p++)
			{
				for (int k = 0; k < 3; k++)
				{
					const float v = std::clamp(0.002f + rgba[p * 4 + size_t(k)] * 0.12f, 0.0f, 1.0f);
					png[p * 4 + size_t(k)] = (unsigned char)std::lround(255.0f * (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f));
				}
				png[p * 4 + 3] = 255;
			}
			EXPECT_TRUE(test::WritePng(name, kLightningWidth, kLightningHeight, png));
		}

		static float At(const std::vector<float> &rgba, int x, int y, int c)
		{
			return rgba[(size_t(y) * kLightningWidth + size_t(x)) * 4 + size_t(c)];
		}

		static float Distance(const vec4 &a, const vec3 &b) { return crossplatform::length(vec3(a.x, a.y, a.z) - b); }

		// A pixel row whose ray meets the strike's plane y = 4000 m between 100 m
		// and 2400 m up, where the channel is clear of its ends.
		struct ChannelRow
		{
			int y;
			float along;  // the view depth at which its ray meets the plane
			float rayZ;	  // its height there
			float crossX; // where the strike's straight line crosses that height
		};

		std::vector<ChannelRow> ChannelRows() const
		{
			const crossplatform::ViewStruct &view = context.viewStruct;
			math::Vector3 dir, right, camUp;
			crossplatform::MakeCameraAxes(dir, right, camUp, &view.view_dir.x, &view.up.x);
			std::vector<ChannelRow> rows;
			for (int y = 0; y < kLightningHeight; y++)
			{
				const float sy = (1.0f - 2.0f * (float(y) + 0.5f) / kLightningHeight) * view.frustum.tanHalfVerticalFov;
				const math::Vector3 ray = dir + camUp * sy;
				const float along = (4000.0f - view.cam_pos.y) / ray.y;
				const float rayZ = view.cam_pos.z + ray.z * along;
				if (rayZ < 100.0f || rayZ > 2400.0f)
					continue;
				const float crossX = strike.endPos.x + (strike.startPos.x - strike.endPos.x) * rayZ / strike.startPos.z;
				rows.push_back({y, along, rayZ, crossX});
			}
			return rows;
		}

		test::FixedSkyInterface sky;
		clouds::LightningRenderer renderer{&sky};
		clouds::LightningProperties strike;
		std::unique_ptr<crossplatform::BaseFramebuffer> fb;
		std::unique_ptr<crossplatform::Texture> depth;
		std::vector<LightningVertex> vertices[3];
	};
}

TEST_P(LightningDevice, TheBoltIsAConnectedPathWhoseBranchesStartOnTheirParents)
{
	WritePicture("lightning-strike.png", Draw(nullptr));
	const float length = crossplatform::length(strike.endPos - strike.startPos);
	const std::vector<LightningVertex> &main = vertices[0];
	ASSERT_GE(main.size(), 129u);
	// Midpoint displacement keeps the ends; no step is longer than a few segments.
	EXPECT_LT(Distance(main[0].position, strike.startPos), 1e-3f);
	EXPECT_LE(Distance(main[128].position, strike.endPos), length / 128.0f);
	float longest = 0.0f;
	for (size_t i = 1; i <= 128; i++)
		longest = std::max(longest, crossplatform::length(vec3(main[i].position.x - main[i - 1].position.x, main[i].position.y - main[i - 1].position.y,
															   main[i].position.z - main[i - 1].position.z)));
	EXPECT_LT(longest, 4.0f * length / 128.0f);
	EXPECT_GT(longest, 0.5f * length / 128.0f);

	// Branch k of a level starts on channel k / 4 of the level above, at the
	// middle of its share of that channel's segments.
	for (int level = 1; level < 3; level++)
	{
		const int channels = clouds::IntPower(4, level), spacing = (level == 1 ? 128 : 32) / 4;
		ASSERT_GE(vertices[level].size(), size_t(33 * channels));
		for (int k = 0; k < channels; k++)
		{
			const LightningVertex &first = vertices[level][size_t(33 * k)];
			const int parent = k / 4, s = (k % 4) * spacing + spacing / 2;
			const LightningVertex &from = level == 1 ? main[size_t(s)] : vertices[1][size_t(33 * parent + s)];
			EXPECT_LT(Distance(first.position, vec3(from.position.x, from.position.y, from.position.z)), 1e-3f) << "level " << level << " branch " << k;
			// Half as long as its parent, within the roughness's bend.
			const LightningVertex &last = vertices[level][size_t(33 * k + 32)];
			const float reach = Distance(last.position, vec3(first.position.x, first.position.y, first.position.z));
			EXPECT_NEAR(reach, length / float(1 << level), 0.5f * length / float(1 << level)) << "level " << level << " branch " << k;
		}
	}
}

TEST_P(LightningDevice, TheMainChannelSendsItsPowerAndHidesBehindNearDepth)
{
	strike.numLevels = 1;
	strike.roughness = 0.02f;
	// The right half is a quad 5 m away.
	depth = RightHalfNearDepth(kLightningWidth, kLightningHeight, 5.0f);
	const std::vector<float> rgba = Draw(depth.get());

	// Across each row the channel's radiance times the width of a pixel at its
	// view depth is the radiance times the channel's true width. The row's
	// ray meets the strike's plane y = 4000 at that depth.
	const crossplatform::ViewStruct &view = context.viewStruct;
	const float tanV = view.frustum.tanHalfVerticalFov;
	int lit = 0, hidden = 0;
	double ratios = 0.0;
	for (const auto &[y, along, rayZ, crossX] : ChannelRows())
	{
		double sum = 0.0;
		for (int x = 0; x < kLightningWidth; x++)
		{
			sum += double(At(rgba, x, y, 1));
			if (x >= kLightningWidth / 2)
			{
				EXPECT_EQ(At(rgba, x, y, 1), 0.0f) << "drawn behind the near quad at " << x << ", " << y;
			}
		}
		// Where the channel crosses the row on the screen.
		const float screenX = crossX / (along * view.frustum.tanHalfHorizontalFov) * 0.5f * kLightningWidth + 0.5f * kLightningWidth;
		if (screenX > kLightningWidth / 2 - 3 && screenX < kLightningWidth / 2 + 3)
			continue;
		if (screenX >= kLightningWidth / 2)
		{
			hidden++;
			continue;
		}
		lit++;
		const float pixelMetres = 2.0f * along * tanV / float(kLightningHeight);
		// A leaning channel crosses a row over a little more than its width.
		const float lean = std::atan2(strike.startPos.x - strike.endPos.x, strike.startPos.z);
		const double expected = double(strike.maxRadiance * strike.colour.y * strike.strikeThicknessMetres / (pixelMetres * std::cos(lean)));
		// Rasterised without coverage, a row of a channel 1.5 pixels wide holds
		// one pixel or two: rows scatter, their mean keeps the power.
		EXPECT_NEAR(sum, expected, 0.5 * expected) << "row " << y;
		ratios += sum / expected;
	}
	ASSERT_GT(lit, 10);
	EXPECT_NEAR(ratios / lit, 1.0, 0.1);
	EXPECT_GT(hidden, 10);
}

TEST_P(LightningDevice, CloudsInFrontDimTheChannelAsTheirCpuTwinSays)
{
	strike.numLevels = 1;
	strike.roughness = 0.0f;
	const std::vector<float> clear = Draw(nullptr);

	// The clouds the raytrace saw in every direction: from 3.9 km, their mean
	// at 4.3 km, three quarters opaque; the channel, about 4 km to 4.8 km
	// away, lies inside them.
	constexpr int kFace = 4;
	constexpr float kNearKm = 3.9f, kMeanKm = 4.3f, kOpacity = 0.75f;
	std::unique_ptr<crossplatform::Texture> cloudDepth(platform.CreateTexture("cloud distances"));
	cloudDepth->ensureTextureArraySizeAndFormat(&platform, kFace, kFace, 1, 1, PixelFormat::RGBA_32_FLOAT, false, false, true);
	std::vector<float> texels;
	for (int i = 0; i < 6 * kFace * kFace; i++)
		texels.insert(texels.end(), {kNearKm, kMeanKm, 0.0f, kOpacity});
	device.Begin();
	cloudDepth->setTexels(context, texels.data(), 0, 6 * kFace * kFace);
	EXPECT_TRUE(device.SubmitAndWait());
	clouds::LightningCloudView view;
	view.nearFarTexture = cloudDepth.get();
	view.cloudViewParams = vec4(1000.0f, 0.0f, 0.0f, 0.0f);
	const std::vector<float> dimmed = Draw(nullptr, view);
	WritePicture("lightning-behind-clouds.png", dimmed);

	// Row by row: the share that passes is the twin's for the distance to where the channel crosses the row.
	int rows = 0;
	float lowest = 1.0f, highest = 0.0f;
	for (const auto &[y, along, rayZ, crossX] : ChannelRows())
	{
		double before = 0.0, after = 0.0;
		for (int x = 0; x < kLightningWidth; x++)
		{
			before += double(At(clear, x, y, 1));
			after += double(At(dimmed, x, y, 1));
		}
		if (before <= 0.0)
			continue;
		const vec3 point(crossX, 4000.0f, rayZ);
		const float distanceKm = crossplatform::length(point - context.viewStruct.cam_pos) / 1000.0f;
		const float expected = clouds::LightningCloudTransmittance(distanceKm, kNearKm, kMeanKm, kOpacity);
		EXPECT_NEAR(after / before, expected, 0.03) << "row " << y << " at " << distanceKm << " km";
		lowest = std::min(lowest, expected);
		highest = std::max(highest, expected);
		rows++;
	}
	EXPECT_GT(rows, 10);
	// The rows span the clouds' depth: some nearly clear, some well inside.
	EXPECT_LT(lowest, 0.5f);
	EXPECT_GT(highest, 0.6f);
}

VANTO_DEVICE_SUITE(LightningDevice, test::kDrawing);
