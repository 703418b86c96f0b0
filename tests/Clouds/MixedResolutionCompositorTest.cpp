// The depth downscale on the recording platform: face regions and ranges,
// the dispatch sizes, the ring of near/far textures and its offsets, the
// technique and pass chosen for each kind of view, and the constants.
#include "Clouds/MixedResolutionCompositor.h"
#include "Clouds/TwoResFramebuffer.h"
#include "CrossPlatform/EffectFixtures.h"
#include "CrossPlatform/ProfileScopeRecorder.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "support/Pi.h"
#include "support/RecordingRendererFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

using namespace vanto;
using clouds::MixedResolutionCompositor;
using clouds::MixedResolutionConstants;
using clouds::TwoResFramebuffer;
using crossplatform::int4;
using crossplatform::uint4;
using crossplatform::vec2;
using crossplatform::vec4;
using test::RecordedCall;
using test::RecordingTexture;

namespace
{
	using vanto::test::kDegrees;

	std::string MixedResolutionEffect()
	{
		std::string text = "texture sourceDepthTexture 2d read_only 0\n"
						   "texture sourceMSDepthTexture 2dms read_only 1\n"
						   "texture sourceTexture1 2d read_only 2 array\n"
						   "texture sourceTexture2 2d read_only 3 array\n"
						   "texture sourceTexture3 2d read_only 4 array\n"
						   "texture previousCombinedTexture 2d read_only 5 array\n"
						   "texture updateTexture 2d read_only 6 array\n"
						   "texture targetTexture 2d read_write 1000 array\n"
						   "texture targetTexture2 2d read_write 1001 array\n"
						   "texture targetTexture3 2d read_write 1002 array\n"
						   "texture nextUpdateTexture 2d read_write 1003 array\n{\n";
		for (const char *t : {"minmax", "downscale_stochastic_compute", "downscale_stochastic_compute_msaa", "downscale_stochastic_two_eyes",
							  "downscale_stochastic_two_eyes_msaa"})
		{
			text += std::string("\ttechnique ") + t + "\n\t{\n";
			for (const char *p : {"reverse_depth", "forward_depth", "no_depth", "reverse_depth_history", "forward_depth_history", "reverse_depth_centred",
								  "forward_depth_centred"})
				text += std::string("\t\tpass ") + p +
						"\n\t\t{\n\t\t\tcompute: mr_cs.spv(main),(c:(11),t:(0,1,2,3,4,5,6,1000,1001,1002,1003))\n\t\t}\n";
			text += "\t}\n";
		}
		return text + "}\n";
	}

	crossplatform::ViewStruct MakeView(int id, const float direction[3], float fovDegrees, bool reverse, float eyeShift = 0.0f)
	{
		crossplatform::ViewStruct v;
		v.view_id = id;
		const float up[3] = {0.0f, direction[1] != 0.0f ? 0.0f : 1.0f, direction[1] != 0.0f ? 1.0f : 0.0f};
		const float position[3] = {eyeShift, 0.0f, 0.0f};
		crossplatform::MakeViewMatrixFromDirection(v.view, direction, up, position);
		const float fov = fovDegrees * kDegrees;
		v.proj = reverse ? crossplatform::MakeDepthReversedProjectionMatrix(fov, fov, 0.5f, 0.0f)
						 : crossplatform::MakeDepthForwardProjectionMatrix(fov, fov, 0.5f, 10000.0f);
		crossplatform::ViewStruct::Init(v);
		return v;
	}

	const float kPlusX[3] = {1, 0, 0}, kPlusY[3] = {0, 1, 0}, kPlusZ[3] = {0, 0, 1};

	struct MixedResolutionCompositorTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			UseEffect("mixed_resolution", MixedResolutionEffect());
			compositor.RestoreDeviceObjects(&platform);
			framebuffer.RestoreDeviceObjects(&platform);
			framebuffer.SetResolution(64);
			depth = MakeDepth(0);
		}

		RecordingTexture *MakeDepth(int samples)
		{
			textures.emplace_back(new RecordingTexture("depth"));
			textures.back()->ensureTexture2DSizeAndFormat(&platform, 128, 96, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, samples, 0,
														  false, vec4(), 0.0f, 0);
			return textures.back().get();
		}

		// One downscale of the context's view with the usual settings.
		void Downscale(bool useDepth = true, bool twoEyes = false, const crossplatform::ViewStruct *alternate = nullptr,
					   crossplatform::Texture *depthTexture = nullptr, float threshold = 250.0f, bool cubemap = false,
					   TwoResFramebuffer *target = nullptr)
		{
			compositor.DownscaleDepth(context, depthTexture ? depthTexture : depth, nullptr, alternate, target ? target : &framebuffer, 80000.0f,
									  threshold, 1.5f, twoEyes, cubemap, useDepth, 0.1f);
		}

		std::vector<const RecordedCall *> Dispatches() const { return platform.CallsOf("DispatchCompute"); }

		static MixedResolutionConstants ConstantsOf(const RecordedCall &call) { return RecordingRendererTest::ConstantsOf<MixedResolutionConstants>(call, 11); }

		static constexpr int kView = 71;
		MixedResolutionCompositor compositor;
		TwoResFramebuffer framebuffer{0};
		std::vector<std::unique_ptr<RecordingTexture>> textures;
		RecordingTexture *depth = nullptr;
	};
}

TEST_F(MixedResolutionCompositorTest, LoadsTheEffectAndItsConstants)
{
	ASSERT_NE(compositor.GetEffect(), nullptr);
	auto *cb = static_cast<test::RecordingPlatformConstantBuffer *>(compositor.GetConstantBuffer().GetPlatformConstantBuffer());
	ASSERT_NE(cb, nullptr);
	ASSERT_EQ(cb->links.size(), 1u);
	EXPECT_EQ(cb->links[0].name, "MixedResolutionConstants");
	EXPECT_EQ(cb->links[0].bindingIndex, 11);
	EXPECT_EQ(cb->size, 1240u);
}

TEST_F(MixedResolutionCompositorTest, OneDispatchCoversEachActiveFacesOwnUpdateRange)
{
	// Towards a cube corner: the view sees large parts of +x, +y and +z
	// (faces 0, 2 and 4), the largest 58 by 64 texels.
	const float corner[3] = {1.0f, 1.0f, 1.2f};
	context.viewStruct = MakeView(kView, corner, 94.5f, true);
	Downscale();
	std::vector<const RecordedCall *> dispatches = Dispatches();
	ASSERT_EQ(dispatches.size(), 2u); // stochastic and minmax
	MixedResolutionConstants c = ConstantsOf(*dispatches[0]);
	// Each face's groups follow the previous face's, as many as its own range needs.
	unsigned next = 0;
	const unsigned faces[3] = {0, 2, 4};
	for (int k = 0; k < 3; k++)
	{
		const int4 u = framebuffer.GetUpdateRange(int(faces[k]));
		const unsigned gx = unsigned(u.z - u.x + 7) / 8, gy = unsigned(u.w - u.y + 7) / 8;
		EXPECT_EQ(c.activeFaces[k], uint4(faces[k], next, gx, 0)) << k;
		next += gx * gy;
	}
	EXPECT_LT(next, 3u * 8u * 8u) << "fewer groups than the largest range on every face";
	for (int k = 3; k < 6; k++)
		EXPECT_EQ(c.activeFaces[k].y, ~0u) << "unused entries start past every group";
	for (const RecordedCall *d : dispatches)
	{
		EXPECT_EQ(d->args[0], int(next));
		EXPECT_EQ(d->args[1], 1);
		EXPECT_EQ(d->args[2], 1);
	}
	for (int f = 0; f < 6; f++)
	{
		const int4 target = framebuffer.GetFaceTargetRange(f);
		EXPECT_EQ(c.faceTargetRanges[f], uint4(target.x, target.y, target.z, target.w)) << f;
		EXPECT_EQ(framebuffer.GetUpdateRange(f), target) << "nothing older yet, face " << f;
	}

	// Turning to look along -x: the update range joins this frame's range
	// with those of two and three frames back, so +x leaves the dispatch for
	// one frame, comes back for two and then drops out.
	const float minusX[3] = {-1.0f, 0.0f, 0.0f};
	const bool stillActive[] = {false, true, true, false};
	for (int frame = 0; frame < 4; frame++)
	{
		context.viewStruct = MakeView(kView, minusX, 60.0f, true);
		Downscale();
		dispatches = Dispatches();
		c = ConstantsOf(*dispatches[dispatches.size() - 2]);
		bool active = false;
		for (int k = 0; k < 6; k++)
			active = active || (c.activeFaces[k].x == 0 && c.activeFaces[k].y != ~0u);
		EXPECT_EQ(active, stillActive[frame]) << frame;
		EXPECT_EQ(c.faceTargetRanges[0], uint4(0, 0, 0, 0)) << frame;
	}
	EXPECT_EQ(c.faceUpdateRanges[0], uint4(0, 0, 0, 0)) << "an empty range once the history ran out";
	EXPECT_EQ(c.faceTargetRanges[1], uint4(12, 12, 51, 51)) << "-x is in view";
}

TEST_F(MixedResolutionCompositorTest, RingOfNearFarTexturesAndOffsetsAdvancesPerView)
{
	context.viewStruct = MakeView(kView, kPlusZ, 60.0f, true);
	struct Step
	{
		int ring;
		vec2 offset;
	} steps[] = {{1, vec2(-0.4f, -0.3f)}, {2, vec2(0.0f, 0.5f)}, {0, vec2(0.4f, -0.3f)}, {1, vec2(-0.4f, -0.3f)}};
	for (const Step &s : steps)
	{
		const size_t before = Dispatches().size();
		Downscale();
		const RecordedCall &stochastic = *Dispatches()[before];
		EXPECT_EQ(test::RwTextureAt(stochastic, 0), framebuffer.GetNearFarTexture(s.ring));
		EXPECT_EQ(test::RwTextureAt(stochastic, 1), framebuffer.GetNearFarTexture((s.ring + 1) % 3));
		EXPECT_EQ(test::RwTextureAt(stochastic, 2), framebuffer.GetNearFarTexture((s.ring + 2) % 3));
		EXPECT_EQ(ConstantsOf(stochastic).stochasticOffset, s.offset);
		EXPECT_EQ(framebuffer.GetStochasticFrameCounter(), s.ring);
	}
	// Another view, with a framebuffer of its own, starts its own ring and
	// leaves the first view's where it was.
	TwoResFramebuffer second(0);
	second.RestoreDeviceObjects(&platform);
	second.SetResolution(64);
	EXPECT_EQ(second.GetStochasticFrameCounter(), -1);
	context.viewStruct = MakeView(kView + 1, kPlusZ, 60.0f, true);
	size_t before = Dispatches().size();
	Downscale(true, false, nullptr, nullptr, 250.0f, false, &second);
	EXPECT_EQ(second.GetStochasticFrameCounter(), 1);
	EXPECT_EQ(test::RwTextureAt(*Dispatches()[before], 0), second.GetNearFarTexture(1));
	EXPECT_EQ(framebuffer.GetStochasticFrameCounter(), 1);
	context.viewStruct = MakeView(kView, kPlusZ, 60.0f, true);
	before = Dispatches().size();
	Downscale();
	EXPECT_EQ(test::RwTextureAt(*Dispatches()[before], 0), framebuffer.GetNearFarTexture(2));
}

TEST_F(MixedResolutionCompositorTest, TechniqueAndPassFollowTheViewAndTheDepthTexture)
{
	RecordingTexture *msDepth = MakeDepth(4);
	struct Case
	{
		bool useDepth, reverse, twoEyes, msaa;
		const char *technique, *pass;
		size_t dispatches;
	} cases[] = {
		{true, true, false, false, "downscale_stochastic_compute", "reverse_depth", 2},
		{true, false, false, false, "downscale_stochastic_compute", "forward_depth", 2},
		{false, true, false, false, "downscale_stochastic_compute", "no_depth", 1},
		{true, true, false, true, "downscale_stochastic_compute_msaa", "reverse_depth", 2},
		{true, true, true, false, "downscale_stochastic_two_eyes", "reverse_depth", 2},
		{true, false, true, true, "downscale_stochastic_two_eyes_msaa", "forward_depth", 2},
	};
	for (const Case &c : cases)
	{
		platform.calls.clear();
		// Each case as the first frame with depth: the passes for frames with history are tested below.
		framebuffer.SetNearFarHistory(false);
		context.viewStruct = MakeView(kView, kPlusZ, 60.0f, c.reverse);
		const crossplatform::ViewStruct second = MakeView(kView, kPlusZ, 60.0f, c.reverse, 0.065f);
		crossplatform::Texture *combinedBefore = framebuffer.GetCombinedDepthTexture(0);
		Downscale(c.useDepth, c.twoEyes, c.twoEyes ? &second : nullptr, c.msaa ? msDepth : depth);
		const std::vector<const RecordedCall *> dispatches = Dispatches();
		ASSERT_EQ(dispatches.size(), c.dispatches) << c.technique << " " << c.pass;
		const RecordedCall &stochastic = *dispatches[0];
		crossplatform::Effect *effect = compositor.GetEffect();
		EXPECT_STREQ(effect->GetTechniqueName(stochastic.state.currentTechnique), c.technique);
		EXPECT_EQ(stochastic.state.currentEffectPass->name, c.pass);
		crossplatform::ContextState state = stochastic.state;
		EXPECT_EQ(state.textureAssignmentMap[c.msaa ? 1 : 0].texture, c.msaa ? msDepth : depth) << c.technique;
		EXPECT_EQ(state.textureAssignmentMap[c.msaa ? 0 : 1].texture, nullptr) << c.technique;
		EXPECT_EQ(framebuffer.GetFramebuffer(0)->GetArraySize(), c.useDepth ? 2 : 1);
		if (c.useDepth)
		{
			EXPECT_STREQ(effect->GetTechniqueName(dispatches[1]->state.currentTechnique), "minmax");
			EXPECT_EQ(dispatches[1]->state.currentEffectPass->name, c.pass);
			EXPECT_EQ(test::RwTextureAt(*dispatches[1], 0), framebuffer.GetCombinedDepthTexture(0));
			EXPECT_NE(framebuffer.GetCombinedDepthTexture(0), combinedBefore) << "the pair is swapped before the minmax pass";
		}
		else
			EXPECT_EQ(framebuffer.GetCombinedDepthTexture(0), combinedBefore);
	}
}

// The pass without the centred footprints only where the last downscale,
// with depth, marked every texel of this frame's update ranges; without
// depth an invocation marks a block of texels.
TEST_F(MixedResolutionCompositorTest, TheHistoryPassRunsOnlyWhereEveryUpdatedTexelHasHistory)
{
	struct Step
	{
		float fovDegrees;
		bool useDepth;
		const char *pass;
	} steps[] = {
		{60.0f, true, "reverse_depth"},			 // no history yet
		{60.0f, true, "reverse_depth_history"},	 // the same ranges
		{90.0f, true, "reverse_depth"},			 // wider: texels new to the range
		{90.0f, true, "reverse_depth_history"},
		{60.0f, true, "reverse_depth_history"},	 // narrower: the older ranges still hold it
		{60.0f, false, "no_depth"},
		{60.0f, true, "reverse_depth"},			 // a frame without depth leaves no history
		{60.0f, true, "reverse_depth_history"},
	};
	int index = 0;
	for (const Step &step : steps)
	{
		SCOPED_TRACE(index++);
		platform.calls.clear();
		context.viewStruct = MakeView(kView, kPlusZ, step.fovDegrees, true);
		Downscale(step.useDepth);
		const std::vector<const RecordedCall *> dispatches = Dispatches();
		ASSERT_FALSE(dispatches.empty());
		EXPECT_EQ(dispatches[0]->state.currentEffectPass->name, step.pass);
		if (step.useDepth)
			continue;
		unsigned groups = 0;
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 u = framebuffer.GetUpdateRange(f);
			if (u.z > u.x && u.w > u.y)
				groups += unsigned((u.z - u.x + 63) / 64) * unsigned((u.w - u.y + 63) / 64);
		}
		EXPECT_EQ(dispatches[0]->args[0], int(groups)) << "8 by 8 invocations a group, 8 by 8 texels an invocation";
	}
	// New textures hold no history either.
	framebuffer.SetResolution(32);
	platform.calls.clear();
	Downscale();
	ASSERT_FALSE(Dispatches().empty());
	EXPECT_EQ(Dispatches()[0]->state.currentEffectPass->name, "reverse_depth");
}

// A turning view: the update ranges move on a texel or two a frame, and only
// their texels outside the last frame's can lack history. The history pass
// runs over the ranges and a centred pass over parts of the faces (several
// a face, each entry with its own range) that hold every one of them and
// little else; the aggregate then reads the faces' whole ranges again.
TEST_F(MixedResolutionCompositorTest, ATurningViewWorksOutCentredFootprintsOnlyOutsideTheLastRanges)
{
	const auto ViewAt = [](float degrees)
	{
		const float d[3] = {std::sin(degrees * kDegrees), 0.0f, std::cos(degrees * kDegrees)};
		return MakeView(kView, d, 60.0f, true);
	};
	for (float degrees : {0.0f, 0.0f})
	{
		context.viewStruct = ViewAt(degrees);
		Downscale();
	}
	for (float degrees : {2.0f, 4.0f, 7.0f, 12.0f})
	{
		SCOPED_TRACE(degrees);
		int4 last[TwoResFramebuffer::kFaces];
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
			last[f] = framebuffer.GetUpdateRange(f);
		platform.calls.clear();
		context.viewStruct = ViewAt(degrees);
		Downscale();
		const std::vector<const RecordedCall *> dispatches = Dispatches();
		ASSERT_EQ(dispatches.size(), 3u);
		EXPECT_EQ(dispatches[0]->state.currentEffectPass->name, "reverse_depth_history");
		EXPECT_EQ(dispatches[1]->state.currentEffectPass->name, "reverse_depth_centred");
		EXPECT_STREQ(compositor.GetEffect()->GetTechniqueName(dispatches[2]->state.currentTechnique), "minmax");
		const MixedResolutionConstants centred = ConstantsOf(*dispatches[1]), aggregate = ConstantsOf(*dispatches[2]);
		const auto inside = [](const int4 &r, int x, int y) { return x >= r.x && x < r.z && y >= r.y && y < r.w; };
		int outside = 0, covered = 0, partTexels = 0, updated = 0, groups = 0;
		for (int k = 0; k < 8 && centred.activeFaces[k].y != ~0u; k++)
		{
			const uint4 r = centred.faceUpdateRanges[k];
			EXPECT_EQ(centred.activeFaces[k].y, uint32_t(groups)) << k;
			groups += int((r.z - r.x + 7) / 8 * ((r.w - r.y + 7) / 8));
			partTexels += int((r.z - r.x) * (r.w - r.y));
		}
		EXPECT_EQ(dispatches[1]->args[0], groups);
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 u = framebuffer.GetUpdateRange(f);
			EXPECT_EQ(aggregate.faceUpdateRanges[f], uint4(uint32_t(u.x), uint32_t(u.y), uint32_t(u.z), uint32_t(u.w))) << f;
			for (int y = 0; y < 64; y++)
				for (int x = 0; x < 64; x++)
				{
					if (!inside(u, x, y))
						continue;
					updated++;
					if (inside(last[f], x, y))
						continue;
					outside++;
					bool in = false;
					for (int k = 0; k < 8 && centred.activeFaces[k].y != ~0u; k++)
					{
						const uint4 r = centred.faceUpdateRanges[k];
						in = in || (centred.activeFaces[k].x == uint32_t(f) && inside(int4(int(r.x), int(r.y), int(r.z), int(r.w)), x, y));
					}
					covered += in;
				}
		}
		EXPECT_GT(outside, 0);
		EXPECT_EQ(covered, outside) << "every texel new to the ranges gets its centred footprint";
		EXPECT_EQ(partTexels, outside) << "and no other";
		EXPECT_LT(2 * partTexels, updated);
	}
}

// Without depth an update texture keeps its marks: a downscale marks only
// the parts of its ranges that the texture, written two frames back without
// depth, does not hold marked; after a frame with depth, or new textures, it
// marks its ranges whole again.
TEST_F(MixedResolutionCompositorTest, WithoutDepthOnlyTheTexelsNotYetMarkedAreMarked)
{
	const auto ViewAt = [](float degrees)
	{
		const float d[3] = {std::sin(degrees * kDegrees), 0.0f, std::cos(degrees * kDegrees)};
		return MakeView(kView, d, 60.0f, true);
	};
	// A dispatch over the whole update ranges: one part a face, the face's
	// range, and groups of 8 by 8 invocations of 8 by 8 texels over it.
	const auto marksWhole = [&](const RecordedCall &call)
	{
		const MixedResolutionConstants c = ConstantsOf(call);
		int k = 0, groups = 0;
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 u = framebuffer.GetUpdateRange(f);
			if (u.z <= u.x || u.w <= u.y)
				continue;
			if (c.activeFaces[k] != uint4(uint32_t(f), uint32_t(groups), uint32_t(u.z - u.x + 63) / 64, 0) ||
				c.faceUpdateRanges[k] != uint4(uint32_t(u.x), uint32_t(u.y), uint32_t(u.z), uint32_t(u.w)))
				return false;
			groups += (u.z - u.x + 63) / 64 * ((u.w - u.y + 63) / 64);
			k++;
		}
		return call.args[0] == groups && (k == 8 || c.activeFaces[k].y == ~0u);
	};
	const struct
	{
		float degrees;
		bool useDepth, whole;
	} steps[] = {
		{0.0f, false, true}, {0.0f, false, true}, {3.0f, false, false}, {6.0f, false, false},
		{9.0f, true, true},	 {12.0f, false, false}, {15.0f, false, true}, {18.0f, false, false},
	};
	int index = 0;
	for (const auto &step : steps)
	{
		SCOPED_TRACE(index++);
		platform.calls.clear();
		context.viewStruct = ViewAt(step.degrees);
		Downscale(step.useDepth);
		const std::vector<const RecordedCall *> dispatches = Dispatches();
		ASSERT_FALSE(dispatches.empty());
		const MixedResolutionConstants after = compositor.GetConstantBuffer();
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 u = framebuffer.GetUpdateRange(f);
			EXPECT_EQ(after.faceUpdateRanges[f], uint4(uint32_t(u.x), uint32_t(u.y), uint32_t(u.z), uint32_t(u.w))) << f;
		}
		if (step.useDepth)
			continue;
		EXPECT_EQ(marksWhole(*dispatches[0]), step.whole);
		if (step.whole)
			continue;
		// The parts lie beside, above and below the texture's last marks: a
		// column or two of blocks where the view turns, a row at most above and below.
		EXPECT_GT(dispatches[0]->args[0], 0);
		const MixedResolutionConstants c = ConstantsOf(*dispatches[0]);
		int partTexels = 0, updateTexels = 0;
		for (int k = 0; k < 8 && c.activeFaces[k].y != ~0u; k++)
		{
			const int4 u = framebuffer.GetUpdateRange(int(c.activeFaces[k].x));
			const uint4 r = c.faceUpdateRanges[k];
			EXPECT_TRUE(int(r.x) >= u.x && int(r.y) >= u.y && int(r.z) <= u.z && int(r.w) <= u.w) << k;
			partTexels += int((r.z - r.x) * (r.w - r.y));
		}
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 u = framebuffer.GetUpdateRange(f);
			updateTexels += std::max(u.z - u.x, 0) * std::max(u.w - u.y, 0);
		}
		EXPECT_GT(partTexels, 0);
		EXPECT_LT(4 * partTexels, updateTexels);
	}
	framebuffer.SetResolution(32);
	for (int frame = 0; frame < 2; frame++)
	{
		platform.calls.clear();
		Downscale(false);
		ASSERT_FALSE(Dispatches().empty());
		EXPECT_TRUE(marksWhole(*Dispatches()[0])) << "new textures hold no marks, frame " << frame;
	}
}

// The ring and the combined texture hold the host's depths: a frame whose
// projection maps distance to depth otherwise (the other convention, another
// near or far plane) starts without that history, and a jittered view keeps it.
TEST_F(MixedResolutionCompositorTest, AnotherMappingOfDistanceToDepthDiscardsTheHistory)
{
	const float fov = 60.0f * kDegrees;
	struct Step
	{
		const char *what;
		bool reverse;
		float nearZ, farZ, jitter;
		bool history;
		const char *pass; // null where the jitter may move the ranges
	} steps[] = {
		{"reversed", true, 0.5f, 0.0f, 0.0f, false, "reverse_depth"},
		{"the same", true, 0.5f, 0.0f, 0.0f, true, "reverse_depth_history"},
		{"jittered", true, 0.5f, 0.0f, 1e-3f, true, nullptr},
		{"forward", false, 0.5f, 10000.0f, 0.0f, false, "forward_depth"},
		{"the same", false, 0.5f, 10000.0f, 0.0f, true, "forward_depth_history"},
		{"a farther far plane", false, 0.5f, 20000.0f, 0.0f, false, "forward_depth"},
		{"a nearer near plane", false, 0.25f, 20000.0f, 0.0f, false, "forward_depth"},
		{"reversed again", true, 0.5f, 0.0f, 0.0f, false, "reverse_depth"},
	};
	for (const Step &step : steps)
	{
		SCOPED_TRACE(step.what);
		platform.calls.clear();
		crossplatform::ViewStruct v = MakeView(kView, kPlusZ, 60.0f, step.reverse);
		v.proj = step.reverse ? crossplatform::MakeDepthReversedProjectionMatrix(fov, fov, step.nearZ, step.farZ)
							  : crossplatform::MakeDepthForwardProjectionMatrix(fov, fov, step.nearZ, step.farZ);
		v.proj.m[8] += step.jitter;
		crossplatform::ViewStruct::Init(v);
		context.viewStruct = v;
		Downscale();
		const std::vector<const RecordedCall *> dispatches = Dispatches();
		ASSERT_FALSE(dispatches.empty());
		EXPECT_EQ(ConstantsOf(*dispatches[0]).nearFarHistory, step.history ? 1.0f : 0.0f);
		if (step.pass)
		{
			EXPECT_EQ(dispatches[0]->state.currentEffectPass->name, step.pass);
		}
	}
}

TEST_F(MixedResolutionCompositorTest, SecondEyeMatrixComesFromTheSecondEyeInBothDepthConventions)
{
	// Forward first, so that nothing is left from an earlier reverse-depth frame.
	for (bool reverse : {false, true})
	{
		platform.calls.clear();
		context.viewStruct = MakeView(kView, kPlusZ, 60.0f, reverse);
		const crossplatform::ViewStruct second = MakeView(kView, kPlusX, 60.0f, reverse);
		Downscale(true, true, &second);
		const MixedResolutionConstants c = ConstantsOf(*Dispatches()[0]);
		// The second eye looks along +x: the shaders' clip = m * (1, 0, 0, 1) lies ahead of it, on its axis.
		const crossplatform::mat4 &m = c.viewProjAlternateEye;
		const float clipX = m.m[0] + m.m[12], clipY = m.m[1] + m.m[13], clipW = m.m[3] + m.m[15];
		EXPECT_GT(clipW, 0.0f) << reverse;
		EXPECT_NEAR(clipX / clipW, 0.0f, 1e-5f) << reverse;
		EXPECT_NEAR(clipY / clipW, 0.0f, 1e-5f) << reverse;
		EXPECT_NE(c.viewProjAlternateEye, c.viewProj);
	}
}

TEST_F(MixedResolutionCompositorTest, ThresholdFractionHasAFloor)
{
	context.viewStruct = MakeView(kView, kPlusZ, 60.0f, true);
	struct Case
	{
		float threshold, fraction;
	} cases[] = {{0.05f, 0.1f / 80000.0f}, {0.0f, 0.1f / 80000.0f}, {400.0f, 400.0f / 80000.0f}};
	for (const Case &c : cases)
	{
		platform.calls.clear();
		Downscale(true, false, nullptr, nullptr, c.threshold);
		EXPECT_FLOAT_EQ(ConstantsOf(*Dispatches()[0]).thresholdFraction, c.fraction) << c.threshold;
	}
	compositor.minimumThresholdDistance = 10.0f;
	platform.calls.clear();
	Downscale(true, false, nullptr, nullptr, 2.0f);
	EXPECT_FLOAT_EQ(ConstantsOf(*Dispatches()[0]).thresholdFraction, 10.0f / 80000.0f);
}

TEST_F(MixedResolutionCompositorTest, ConstantsDescribeTheDepthViewportAndFootprint)
{
	context.viewStruct = MakeView(kView, kPlusZ, 90.0f, true);
	const int4 viewports[3] = {int4(0, 0, 0, 0), int4(8, 4, 48, 80), int4(70, 0, 0, 0)};
	compositor.DownscaleDepth(context, depth, viewports, nullptr, &framebuffer, 80000.0f, 250.0f, 2.0f, true, false, true, 0.25f);
	const MixedResolutionConstants c = ConstantsOf(*Dispatches()[0]);
	EXPECT_EQ(c.fullResDims, crossplatform::int2(128, 96));
	EXPECT_EQ(c.depthViewportDims, crossplatform::int2(48, 80));
	EXPECT_EQ(c.lowResDims, crossplatform::int2(64, 64));
	EXPECT_EQ(c.unitDims, crossplatform::int2(1, 1));
	EXPECT_EQ(c.depthViewportTexCoords[0], vec4(8.5f / 128.0f, 4.5f / 96.0f, 48.0f / 128.0f, 80.0f / 96.0f));
	EXPECT_EQ(c.depthViewportTexCoords[1], vec4(70.5f / 128.0f, 4.5f / 96.0f, 48.0f / 128.0f, 80.0f / 96.0f));
	// 90 degrees: a face texel spans about 2 / 64 of the clip range.
	const float g = 1.5757964f / 64.0f / (std::numbers::pi_v<float> / 4.0f);
	EXPECT_NEAR(c.sampleRange.x, 2.0f * g, 1e-6f);
	EXPECT_NEAR(c.depthSamplingRange.z, 2.0f * g + 1.0f, 1e-6f);
	EXPECT_FLOAT_EQ(c.depthTemporalAlpha, 0.25f);
	EXPECT_FLOAT_EQ(c.tanHalfFovAndOffset.x, 1.0f);
}

TEST_F(MixedResolutionCompositorTest, CubemapsAndMissingDepthStopBeforeAnyPass)
{
	// A cubemap view updates the faces near its look direction and downscales nothing.
	context.viewStruct = MakeView(kView, kPlusZ, 90.0f, true);
	Downscale(true, false, nullptr, nullptr, 250.0f, true);
	EXPECT_TRUE(Dispatches().empty());
	EXPECT_EQ(framebuffer.GetFaceViewRegion(4), vec4(0, 0, 1, 1));
	EXPECT_EQ(framebuffer.GetFaceViewRegion(5), vec4(0, 0, 0, 0));
	EXPECT_TRUE(framebuffer.GetFramebuffer(0)->IsValid());
	EXPECT_TRUE(framebuffer.GetFramebuffer(3)->IsValid());
	EXPECT_FALSE(framebuffer.GetNearFarTexture(0)->IsValid());

	// A depth viewport but no depth texture: face regions only.
	TwoResFramebuffer other(0);
	other.RestoreDeviceObjects(&platform);
	other.SetResolution(64);
	const int4 viewports[3] = {int4(0, 0, 128, 96)};
	compositor.DownscaleDepth(context, nullptr, viewports, nullptr, &other, 80000.0f, 250.0f, 1.5f, false, false, true, 0.1f);
	EXPECT_TRUE(Dispatches().empty());
	EXPECT_EQ(other.GetFaceTargetRange(4), int4(0, 0, 64, 64));
	EXPECT_FALSE(other.GetFramebuffer(0)->IsValid());
	EXPECT_EQ(other.GetStochasticFrameCounter(), -1);
}

TEST_F(MixedResolutionCompositorTest, ProfilingScopesNestAroundThePasses)
{
	context.viewStruct = MakeView(kView, kPlusZ, 60.0f, true);
	test::ProfileScopeRecorder recorder(context, platform.calls);
	Downscale();
	EXPECT_EQ(recorder.cpu.trace.Text(), "DownscaleDepth{Initial{}Effect{}Stochastic{[DispatchCompute]}Aggregate{[DispatchCompute]}}");
}
