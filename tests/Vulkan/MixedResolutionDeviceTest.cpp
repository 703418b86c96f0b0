// The depth downscale of the "mixed_resolution" effect on lavapipe with
// validation on: a view that looks straight at one cube face sees a depth
// image of a near wall with a sharp edge in front of a sloping ground, four
// host pixels to a face texel. Every texel's nearest and farthest depth and
// edge flag must equal the min/max over its footprint, worked out on the CPU.
#include "RendererDeviceFixture.h"

#include "Clouds/DepthFootprint.h"
#include "Clouds/MixedResolutionCompositor.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

using namespace vanto;
using clouds::DepthConvention;
using clouds::DepthFootprint;
using clouds::MixedResolutionCompositor;
using clouds::MixedResolutionConstants;
using clouds::TwoResFramebuffer;
using crossplatform::vec2;
using crossplatform::vec4;

namespace
{
	constexpr int kLowRes = 16, kFactor = 4, kFullRes = kLowRes * kFactor;
	constexpr int kMixedResolutionFace = 4; // +z
	constexpr int kViewId = 3;
	constexpr float kNear = 0.5f, kMaxDistance = 10000.0f, kThreshold = 50.0f;
	constexpr int kWallColumns = 26; // not a multiple of the factor: one column of texels straddles the edge

	// Reverse depth of an infinite projection: near / distance.
	std::vector<float> MakeDepthImage()
	{
		std::vector<float> depth(size_t(kFullRes * kFullRes));
		for (int y = 0; y < kFullRes; y++)
			for (int x = 0; x < kFullRes; x++)
			{
				const float distance = x < kWallColumns ? 20.0f : 300.0f + 5.0f * float(y) + 3.0f * float(x);
				depth[size_t(y * kFullRes + x)] = kNear / distance;
			}
		return depth;
	}

	vec4 TexelAt(const std::vector<unsigned char> &bytes, int x, int y)
	{
		vec4 v;
		std::memcpy(&v, &bytes[size_t(y * kLowRes + x) * 16], 16);
		return v;
	}

	unsigned char Grey(float distance)
	{
		// Log scale from 10 m to 10 km.
		const float t = std::clamp(std::log10(distance / 10.0f) / 3.0f, 0.0f, 1.0f);
		return static_cast<unsigned char>(255.0f * (1.0f - t));
	}

	class MixedResolutionDevice : public test::RendererDeviceTest
	{
	protected:
		void TearDown() override
		{
			compositor.InvalidateDeviceObjects();
			framebuffer.InvalidateDeviceObjects();
			depthTexture.reset();
			RendererDeviceTest::TearDown();
		}

		// The compositor and framebuffer made, the camera at the origin looking
		// along +z with 90-degree fields of view (the screen is face 4), and the
		// host's depth target made.
		void MakeObjectsAndLookAlongZ()
		{
			compositor.RestoreDeviceObjects(&platform);
			ASSERT_NE(compositor.GetEffect(), nullptr);
			framebuffer.RestoreDeviceObjects(&platform);
			framebuffer.SetResolution(kLowRes);
			crossplatform::ViewStruct &view = context.viewStruct;
			view.view_id = kViewId;
			const float look[3] = {0, 0, 1}, up[3] = {0, 1, 0}, position[3] = {0, 0, 0};
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			const float quarterTurn = std::numbers::pi_v<float> / 2.0f;
			view.proj = crossplatform::MakeDepthReversedProjectionMatrix(quarterTurn, quarterTurn, kNear, 0.0f);
			crossplatform::ViewStruct::Init(view);
			depthTexture.reset(platform.CreateTexture("host depth"));
			depthTexture->ensureTexture2DSizeAndFormat(&platform, kFullRes, kFullRes, crossplatform::PixelFormat::D_32_FLOAT, false, false,
													   true);
		}

		// The view turned from +z toward +x by the heading, with fields of view of the given angle.
		void LookAround(float headingDegrees, float fovDegrees)
		{
			crossplatform::ViewStruct &view = context.viewStruct;
			const float a = headingDegrees * std::numbers::pi_v<float> / 180.0f;
			const float look[3] = {std::sin(a), 0, std::cos(a)}, up[3] = {0, 1, 0}, position[3] = {0, 0, 0};
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			const float fov = fovDegrees * std::numbers::pi_v<float> / 180.0f;
			view.proj = crossplatform::MakeDepthReversedProjectionMatrix(fov, fov, kNear, 0.0f);
			crossplatform::ViewStruct::Init(view);
		}

		// Frame `frame` (from 0) of downscales of pixel range 1, a footprint
		// of one face texel; the first frame uploads the depth image if any.
		void DownscaleFrame(int frame, const std::vector<float> *depth, bool useDepth)
		{
			context.frameNumber = frame + 1;
			device.Begin();
			if (frame == 0 && depth)
				depthTexture->setTexels(context, depth->data(), 0, kFullRes * kFullRes);
			compositor.DownscaleDepth(context, depthTexture.get(), nullptr, nullptr, &framebuffer, kMaxDistance, kThreshold, 1.0f, false, false,
									  useDepth, 0.1f);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		MixedResolutionCompositor compositor;
		TwoResFramebuffer framebuffer{0};
		std::unique_ptr<crossplatform::Texture> depthTexture;
	};
}

TEST_P(MixedResolutionDevice, NearFarTexelsMatchTheFootprintMinMaxOfAStepAndASlope)
{
	ASSERT_NO_FATAL_FAILURE(MakeObjectsAndLookAlongZ());
	const std::vector<float> depth = MakeDepthImage();

	// Two frames: the ring's first texture gets this frame's shifted footprints,
	// the other two start from the centred ones; the second frame shifts again.
	std::vector<unsigned char> nearFar[2][3], combined[2];
	MixedResolutionConstants constants[2];
	for (int frame = 0; frame < 2; frame++)
	{
		ASSERT_NO_FATAL_FAILURE(DownscaleFrame(frame, &depth, true));
		constants[frame] = compositor.GetConstantBuffer();
		for (int i = 0; i < 3; i++)
			nearFar[frame][i] = Read(framebuffer.GetNearFarTexture(i), 16, kMixedResolutionFace);
		combined[frame] = Read(framebuffer.GetCombinedDepthTexture(0), 16, kMixedResolutionFace);
		ASSERT_EQ(combined[frame].size(), size_t(kLowRes * kLowRes * 16));
	}
	const MixedResolutionConstants &c = constants[0];
	ASSERT_EQ(c.faceUpdateRanges[kMixedResolutionFace], crossplatform::uint4(0, 0, kLowRes, kLowRes));

	const vec2 noOffset(0.0f, 0.0f);
	const vec2 offset1 = MixedResolutionCompositor::kStochasticOffsets[1], offset2 = MixedResolutionCompositor::kStochasticOffsets[2];
	int edges = 0;
	for (int y = 0; y < kLowRes; y++)
		for (int x = 0; x < kLowRes; x++)
		{
			SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
			// Unshifted footprints are the factor-4 blocks of the screen.
			const DepthFootprint centred = clouds::GetDepthFootprint(c, kMixedResolutionFace, x, y, noOffset, 0);
			ASSERT_EQ(centred.x1 - centred.x0, kFactor);
			ASSERT_EQ(centred.y1 - centred.y0, kFactor);
			ASSERT_EQ(centred.x0 % kFactor, 0);
			ASSERT_EQ(centred.y0 % kFactor, 0);
			const vec4 reference = clouds::DownscaleFootprint(depth, kFullRes, centred, DepthConvention::Reverse, c);
			edges += reference.z > 0.5f ? 1 : 0;

			// Frame 1 wrote ring texture 1 shifted; textures 2 and 0 are centred and exact.
			EXPECT_EQ(TexelAt(nearFar[0][2], x, y), reference);
			EXPECT_EQ(TexelAt(nearFar[0][0], x, y), reference);
			const vec4 shifted = TexelAt(nearFar[0][1], x, y);
			EXPECT_EQ(shifted, clouds::DownscaleFootprint(depth, kFullRes, clouds::GetDepthFootprint(c, kMixedResolutionFace, x, y, offset1, 0),
														  DepthConvention::Reverse, c));
			// Whatever the shift, it stays within the footprint grown by one
			// footprint on each side.
			DepthFootprint grown{std::max(centred.x0 - kFactor, 0), std::max(centred.y0 - kFactor, 0), std::min(centred.x1 + kFactor, kFullRes),
								 std::min(centred.y1 + kFactor, kFullRes)};
			const vec4 bound = clouds::DownscaleFootprint(depth, kFullRes, grown, DepthConvention::Reverse, c);
			EXPECT_LE(shifted.x, bound.x);
			EXPECT_GE(shifted.y, bound.y);
			EXPECT_GE(shifted.x, reference.y) << "a shifted footprint overlaps the centred one";

			// The combined depth spans all three: nearest of the nearest, farthest of the farthest.
			const vec4 both = TexelAt(combined[0], x, y);
			EXPECT_EQ(both.x, std::max(reference.x, shifted.x));
			EXPECT_EQ(both.y, std::min(reference.y, shifted.y));
			EXPECT_EQ(both.w, 1.0f);
			const float spread = clouds::DepthToDistanceFraction(both.y, c.depthToLinFadeDistParams) -
								 clouds::DepthToDistanceFraction(both.x, c.depthToLinFadeDistParams);
			EXPECT_EQ(both.z, spread > c.thresholdFraction ? 1.0f : 0.0f);

			// Frame 2 shifts ring texture 2 and leaves the other two as they were.
			EXPECT_EQ(TexelAt(nearFar[1][2], x, y),
					  clouds::DownscaleFootprint(depth, kFullRes, clouds::GetDepthFootprint(c, kMixedResolutionFace, x, y, offset2, 0),
												 DepthConvention::Reverse, c));
			EXPECT_EQ(TexelAt(nearFar[1][0], x, y), reference);
			EXPECT_EQ(TexelAt(nearFar[1][1], x, y), shifted);
		}
	// The wall's edge crosses one column of texels, and only there does the
	// depth jump by more than the threshold.
	EXPECT_EQ(edges, kLowRes);

	// Source depth, then the combined nearest, farthest and edge flags of
	// face 4, each texel drawn over its footprint.
	const int W = kFullRes * 4, H = kFullRes;
	std::vector<unsigned char> rgba(size_t(W * H * 4), 255);
	auto pixel = [&](int panel, int x, int y) { return &rgba[size_t(y * W + panel * kFullRes + x) * 4]; };
	for (int y = 0; y < H; y++)
		for (int x = 0; x < kFullRes; x++)
		{
			unsigned char *p = pixel(0, x, y);
			p[0] = p[1] = p[2] = Grey(kNear / depth[size_t(y * kFullRes + x)]);
		}
	for (int ty = 0; ty < kLowRes; ty++)
		for (int tx = 0; tx < kLowRes; tx++)
		{
			const vec4 t = TexelAt(combined[0], tx, ty);
			const DepthFootprint f = clouds::GetDepthFootprint(c, kMixedResolutionFace, tx, ty, noOffset, 0);
			for (int y = f.y0; y < f.y1; y++)
				for (int x = f.x0; x < f.x1; x++)
				{
					unsigned char *n = pixel(1, x, y), *fa = pixel(2, x, y), *e = pixel(3, x, y);
					n[0] = n[1] = n[2] = Grey(kNear / t.x);
					fa[0] = fa[1] = fa[2] = Grey(kNear / t.y);
					e[0] = t.z > 0.5f ? 255 : 0;
					e[1] = e[2] = 0;
				}
		}
	EXPECT_TRUE(test::WritePng("mixed-resolution-downscale.png", W, H, rgba));
}

// A frame without depth marks its texels updated and leaves the ring alone
// (nothing aggregates it then); the next frame with depth starts the ring's
// two older textures from the centred footprints instead of taking what the
// frame without depth left in them for history.
TEST_P(MixedResolutionDevice, AFrameWithDepthAfterOneWithoutStartsTheRingAgain)
{
	ASSERT_NO_FATAL_FAILURE(MakeObjectsAndLookAlongZ());
	const std::vector<float> depth = MakeDepthImage();

	std::vector<unsigned char> update, nearFar[3];
	MixedResolutionConstants c;
	for (int frame = 0; frame < 2; frame++)
	{
		context.frameNumber = frame + 1;
		device.Begin();
		if (frame == 0)
			depthTexture->setTexels(context, depth.data(), 0, kFullRes * kFullRes);
		compositor.DownscaleDepth(context, depthTexture.get(), nullptr, nullptr, &framebuffer, kMaxDistance, kThreshold, 1.0f, false, false,
								  frame == 1, 0.1f);
		ASSERT_TRUE(device.SubmitAndWait());
		if (frame == 0)
			update = Read(framebuffer.GetUpdateTexture(0), 4, kMixedResolutionFace);
	}
	EXPECT_TRUE(framebuffer.HasNearFarHistory());
	c = compositor.GetConstantBuffer();
	EXPECT_EQ(c.nearFarHistory, 0.0f) << "the frame with depth saw no history";
	for (int i = 0; i < 3; i++)
		nearFar[i] = Read(framebuffer.GetNearFarTexture(i), 16, kMixedResolutionFace);
	ASSERT_EQ(update.size(), size_t(kLowRes * kLowRes * 4));
	for (int y = 0; y < kLowRes; y++)
		for (int x = 0; x < kLowRes; x++)
		{
			SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
			const unsigned char *u = &update[size_t(y * kLowRes + x) * 4];
			EXPECT_EQ(u[0], 255);
			EXPECT_EQ(u[1], 0);
			EXPECT_EQ(u[3], 255);
			// The second downscale takes ring position 2: 0 and 1 are the older two.
			const vec4 centred = clouds::DownscaleFootprint(
				depth, kFullRes, clouds::GetDepthFootprint(c, kMixedResolutionFace, x, y, vec2(0.0f, 0.0f), 0), DepthConvention::Reverse, c);
			EXPECT_EQ(TexelAt(nearFar[0], x, y), centred);
			EXPECT_EQ(TexelAt(nearFar[1], x, y), centred);
		}
}

// A view turning a little between frames, as a host's camera does: the
// texels new to its update ranges start the ring's two older textures from
// their centred footprints (a pass of their own), and the texels the last
// frame updated keep what they held.
TEST_P(MixedResolutionDevice, ATurningViewStartsTheTexelsNewToItsRangesFromTheirCentredFootprints)
{
	ASSERT_NO_FATAL_FAILURE(MakeObjectsAndLookAlongZ());
	const std::vector<float> depth = MakeDepthImage();
	std::vector<unsigned char> before[3], after[3];
	crossplatform::uint4 lastRange;
	MixedResolutionConstants c;
	const float headings[] = {0.0f, 0.0f, 9.0f};
	for (int frame = 0; frame < 3; frame++)
	{
		LookAround(headings[frame], 50.0f);
		ASSERT_NO_FATAL_FAILURE(DownscaleFrame(frame, &depth, true));
		c = compositor.GetConstantBuffer();
		for (int i = 0; i < 3; i++)
			(frame == 1 ? before : after)[i] = Read(framebuffer.GetNearFarTexture(i), 16, kMixedResolutionFace);
		if (frame == 1)
			lastRange = c.faceUpdateRanges[kMixedResolutionFace];
	}
	// The third downscale takes ring position 0: 1 and 2 are the older two.
	const crossplatform::uint4 range = c.faceUpdateRanges[kMixedResolutionFace];
	int newTexels = 0, keptTexels = 0;
	for (int y = int(range.y); y < int(range.w); y++)
		for (int x = int(range.x); x < int(range.z); x++)
		{
			SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
			const bool updatedLast = x >= int(lastRange.x) && x < int(lastRange.z) && y >= int(lastRange.y) && y < int(lastRange.w);
			const vec4 centred = clouds::DownscaleFootprint(
				depth, kFullRes, clouds::GetDepthFootprint(c, kMixedResolutionFace, x, y, vec2(0.0f, 0.0f), 0), DepthConvention::Reverse, c);
			for (int i : {1, 2})
			{
				if (updatedLast)
					EXPECT_EQ(TexelAt(after[i], x, y), TexelAt(before[i], x, y)) << i;
				else
					EXPECT_EQ(TexelAt(after[i], x, y), centred) << i;
			}
			(updatedLast ? keptTexels : newTexels)++;
		}
	EXPECT_GT(newTexels, 0);
	EXPECT_GT(keptTexels, 2 * newTexels);
}

// Frames without depth while the view turns: the update texture written by
// the first and third holds the mark (1, 0, 0, 1) over both frames' update
// ranges and nothing elsewhere, though the third marks only what the first
// had not.
TEST_P(MixedResolutionDevice, WithoutDepthAnUpdateTextureHoldsTheMarksOfItsFrames)
{
	ASSERT_NO_FATAL_FAILURE(MakeObjectsAndLookAlongZ());
	crossplatform::uint4 ranges[3];
	const float headings[] = {0.0f, 0.0f, 12.0f};
	for (int frame = 0; frame < 3; frame++)
	{
		LookAround(headings[frame], 50.0f);
		ASSERT_NO_FATAL_FAILURE(DownscaleFrame(frame, nullptr, false));
		ranges[frame] = compositor.GetConstantBuffer().faceUpdateRanges[kMixedResolutionFace];
	}
	const auto inside = [](const crossplatform::uint4 &r, int x, int y) { return x >= int(r.x) && x < int(r.z) && y >= int(r.y) && y < int(r.w); };
	ASSERT_NE(ranges[2], ranges[0]);
	const std::vector<unsigned char> update = Read(framebuffer.GetUpdateTexture(0), 4, kMixedResolutionFace);
	ASSERT_EQ(update.size(), size_t(kLowRes * kLowRes * 4));
	int marked = 0;
	for (int y = 0; y < kLowRes; y++)
		for (int x = 0; x < kLowRes; x++)
		{
			SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
			const unsigned char *u = &update[size_t(y * kLowRes + x) * 4];
			const bool mark = inside(ranges[0], x, y) || inside(ranges[2], x, y);
			EXPECT_EQ(u[0], mark ? 255 : 0);
			EXPECT_EQ(u[1], 0);
			EXPECT_EQ(u[2], 0);
			EXPECT_EQ(u[3], mark ? 255 : 0);
			marked += mark;
		}
	EXPECT_LT(marked, kLowRes * kLowRes);
}

TEST_P(MixedResolutionDevice, TwoEyesWithForwardDepthReadEachFaceThroughTheEyeThatSeesIt)
{
	compositor.RestoreDeviceObjects(&platform);
	framebuffer.RestoreDeviceObjects(&platform);
	framebuffer.SetResolution(kLowRes);

	// Side by side in one depth texture: the first eye looks along +z, the
	// second along +x, both with forward depth.
	const float quarterTurn = std::numbers::pi_v<float> / 2.0f;
	const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0}, alongZ[3] = {0, 0, 1}, alongX[3] = {1, 0, 0};
	crossplatform::ViewStruct &first = context.viewStruct;
	crossplatform::ViewStruct second;
	first.view_id = second.view_id = kViewId;
	crossplatform::MakeViewMatrixFromDirection(first.view, alongZ, up, origin);
	crossplatform::MakeViewMatrixFromDirection(second.view, alongX, up, origin);
	first.proj = crossplatform::MakeDepthForwardProjectionMatrix(quarterTurn, quarterTurn, kNear, kMaxDistance);
	second.proj = first.proj;
	crossplatform::ViewStruct::Init(first);
	crossplatform::ViewStruct::Init(second);
	ASSERT_FALSE(first.frustum.reverseDepth);

	const int width = 2 * kFullRes;
	std::vector<float> depth(size_t(width * kFullRes));
	for (int y = 0; y < kFullRes; y++)
		for (int x = 0; x < width; x++)
			depth[size_t(y * width + x)] = x < kFullRes ? 0.3f + 0.01f * float((x * 7 + y * 3) % 11) : 0.9f - 0.002f * float(x + 2 * y);
	depthTexture.reset(platform.CreateTexture("host depth"));
	depthTexture->ensureTexture2DSizeAndFormat(&platform, width, kFullRes, crossplatform::PixelFormat::D_32_FLOAT, false, false, true);
	const crossplatform::int4 viewports[3] = {crossplatform::int4(0, 0, width, kFullRes), crossplatform::int4(0, 0, kFullRes, kFullRes),
											  crossplatform::int4(kFullRes, 0, kFullRes, kFullRes)};
	device.Begin();
	depthTexture->setTexels(context, depth.data(), 0, width * kFullRes);
	compositor.DownscaleDepth(context, depthTexture.get(), viewports, &second, &framebuffer, kMaxDistance, kThreshold, 1.0f, true, false, true, 0.1f);
	ASSERT_TRUE(device.SubmitAndWait());
	const MixedResolutionConstants c = compositor.GetConstantBuffer();

	for (int face : {0, 4})
	{
		// Ring texture 2 holds the centred footprints.
		const std::vector<unsigned char> texels = Read(framebuffer.GetNearFarTexture(2), 16, face);
		ASSERT_EQ(texels.size(), size_t(kLowRes * kLowRes * 16));
		int secondEyeTexels = 0;
		for (int y = 0; y < kLowRes; y++)
			for (int x = 0; x < kLowRes; x++)
			{
				DepthFootprint f = clouds::GetDepthFootprint(c, face, x, y, vec2(), 0);
				if (f.IsEmpty())
				{
					f = clouds::GetDepthFootprint(c, face, x, y, vec2(), 1);
					secondEyeTexels++;
				}
				ASSERT_FALSE(f.IsEmpty()) << "face " << face << " texel " << x << "," << y;
				EXPECT_EQ(TexelAt(texels, x, y), clouds::DownscaleFootprint(depth, width, f, DepthConvention::Forward, c))
					<< "face " << face << " texel " << x << "," << y;
			}
		EXPECT_EQ(secondEyeTexels, face == 0 ? kLowRes * kLowRes : 0) << face;
	}
}

TEST_P(MixedResolutionDevice, EffectOffersTheTechniquesPassesAndResourcesTheCompositorUses)
{
	compositor.RestoreDeviceObjects(&platform);
	crossplatform::Effect *effect = compositor.GetEffect();
	ASSERT_NE(effect, nullptr);
	for (const char *name : {"minmax", "downscale_stochastic_compute", "downscale_stochastic_compute_msaa", "downscale_stochastic_two_eyes",
							 "downscale_stochastic_two_eyes_msaa"})
	{
		crossplatform::EffectTechnique *technique = effect->GetTechniqueByName(name);
		ASSERT_NE(technique, nullptr) << name;
		const bool stochastic = std::string(name) != "minmax";
		EXPECT_EQ(technique->NumPasses(), stochastic ? 7 : 3) << name;
		for (const char *pass : {"reverse_depth", "forward_depth", "no_depth", "reverse_depth_history", "forward_depth_history", "reverse_depth_centred",
								 "forward_depth_centred"})
		{
			if (!stochastic && (std::string(pass).ends_with("_history") || std::string(pass).ends_with("_centred")))
				continue;
			crossplatform::EffectPass *p = technique->GetPass(pass);
			ASSERT_NE(p, nullptr) << name << " " << pass;
			EXPECT_TRUE(p->HasShader(crossplatform::SHADERTYPE_COMPUTE)) << name << " " << pass;
		}
	}
	using crossplatform::ShaderResourceType;
	const int array2d = crossplatform::SRT_TEXTURE_2D | crossplatform::SRT_ARRAY;
	const struct
	{
		const char *name;
		int type;
	} resources[] = {
		{"sourceDepthTexture", crossplatform::SRT_TEXTURE_2D},
		{"sourceMSDepthTexture", crossplatform::SRT_TEXTURE_2D | crossplatform::SRT_MS},
		{"sourceTexture1", array2d},
		{"sourceTexture2", array2d},
		{"sourceTexture3", array2d},
		{"previousCombinedTexture", array2d},
		{"updateTexture", array2d},
		{"targetTexture", array2d | crossplatform::SRT_RW},
		{"targetTexture2", array2d | crossplatform::SRT_RW},
		{"targetTexture3", array2d | crossplatform::SRT_RW},
		{"nextUpdateTexture", array2d | crossplatform::SRT_RW},
	};
	for (const auto &r : resources)
	{
		const crossplatform::ShaderResource resource = effect->GetShaderResource(r.name);
		EXPECT_TRUE(resource.valid) << r.name;
		EXPECT_EQ(int(resource.shaderResourceType), r.type) << r.name;
	}
	EXPECT_TRUE(effect->IsLinkedToConstantBuffer(&compositor.GetConstantBuffer()));
}

VANTO_DEVICE_SUITE(MixedResolutionDevice, test::kDrawing);
