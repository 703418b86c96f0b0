// The 2D cloud layer on the recording platform: which of its passes run for
// each kind of view (the fill pass with amortization, the layer pass, the
// "depth" pass), their dispatch over the visible faces, where the air in
// front of the layer comes from, and a layer without keyframes, which clears
// its target once and draws nothing.
#include "CrossPlatform/EffectFixtures.h"
#include "CrossPlatform/ProfileScopeRecorder.h"
#include "support/Cloud2DLayerSetUp.h"
#include "support/RecordingRenderPlatform.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/ScatteringVolume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vanto;
using clouds::Cloud2DConstants;
using crossplatform::uint4;
using crossplatform::vec4;
using test::RecordedCall;

namespace
{
	// The compiled "vanto_clouds_2d" effect's table, as the effect compiler writes it.
	std::string Clouds2DEffect()
	{
		std::string text = "texture imageTexture 2d read 0\n"
						   "texture noiseTexture 2d read 1\n"
						   "texture coverageTexture 2d read 2\n"
						   "texture lossTexture 2d read 3\n"
						   "texture inscatterTexture 2d read 4\n"
						   "texture depthTexture 2d read 5\n"
						   "texture depthTextureMS 2dms read 6\n"
						   "texture lightTableTexture 2d read 7\n"
						   "texture volumeLossTexture 3d read 8\n"
						   "texture volumeInscatterTexture 3d read 9\n"
						   "texture skylightTexture 2d read 10\n"
						   "texture directLightTexture 2d read 11\n"
						   "texture outputTexture 2d read_write 1000 array\n{\n";
		for (const char *t : {"clouds_2d_cubemap", "clouds_2d_quad", "clouds_2d_fill"})
		{
			text += std::string("\ttechnique ") + t + "\n\t{\n";
			for (const char *p : {"depth", "no_depth"})
				text += std::string("\t\tpass ") + p + "\n\t\t{\n\t\t\tcompute: layer.spv(main), c:(11) t:(0,2,3,4,5,6) u:(1000) s:(1,5)\n\t\t}\n";
			text += "\t}\n";
		}
		for (const char *t : {"detail_density", "detail_lighting", "coverage_rank", "coverage", "show_detail_texture"})
			text += std::string("\ttechnique ") + t +
					"\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tvertex: quad.spv(main)\n\t\t\tpixel: detail.spv(main), c:(11,13) t:(0,1,7)\n\t\t}\n\t}\n";
		return text + "}\n";
	}

	// Logs the textures it is asked to clear.
	class ClearLoggingPlatform : public test::RecordingRenderPlatform
	{
	public:
		void ClearTexture(crossplatform::DeviceContext &, crossplatform::Texture *texture, vec4 colour) override
		{
			clears.push_back({texture, colour});
		}
		struct Clear
		{
			crossplatform::Texture *texture;
			vec4 colour;
		};
		std::vector<Clear> clears;
	};

	struct Cloud2DRendererTest : ::testing::Test, test::Cloud2DLayerSetUp
	{
		void SetUp() override
		{
			folder.WriteRaw("vanto_clouds_2d.ekto", Clouds2DEffect());
			folder.Use(platform);
			context.renderPlatform = &platform;
			context.frameNumber = 1;
			RestoreLayer(&platform);
		}
		void TearDown() override { InvalidateLayer(); }

		// One frame's update and the view's layer; the dispatches it recorded.
		std::vector<const RecordedCall *> Frame(int flags, int amortization, bool *drawn = nullptr)
		{
			framebuffer.SetAmortization(amortization);
			renderer.PreRenderUpdate(context, 1.0f);
			const size_t from = platform.calls.size();
			const bool result = renderer.Render(context, 1.0f, flags, 2, nullptr, nullptr, false, nullptr, &framebuffer.GetAmortizationStruct(),
												&framebuffer, nullptr);
			if (drawn)
				*drawn = result;
			context.frameNumber++;
			return platform.CallsOf("DispatchCompute", from);
		}

		test::EffectFolder folder;
		ClearLoggingPlatform platform;
		crossplatform::DeviceContext context;
	};
}

TEST_F(Cloud2DRendererTest, AmortizationAddsTheFillPassExceptForCubemapsAndDepthOrCubemapsTakeTheDepthPass)
{
	// Face 1 wholly in view, face 4 in part: each face gets the 8 x 8 groups of
	// its own range, face 4's after face 1's; the amortized layer pass one
	// invocation per 3 x 2 cell. A texel an invocation: 4 x 4 groups for face 1,
	// 3 x 2 for face 4; a cell: 2 x 2 and 1 x 1.
	framebuffer.SetFaceViewRegion(1, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	framebuffer.SetFaceViewRegion(4, vec4(0.0f, 0.0f, 0.5f, 0.25f));
	struct Case
	{
		int flags, amortization;
		bool withDepth;
		std::vector<std::string> techniques;
		const char *pass;
		const char *scopes;
		std::vector<int> groups; // each dispatch's groups, face 1's first
	};
	const Case cases[] = {
		{0, 1, true, {"clouds_2d_quad"}, "no_depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {22}},
		{0, 4, true, {"clouds_2d_fill", "clouds_2d_quad"}, "no_depth",
		 "2DCloudRenderer{Main{[DispatchCompute]}Edge{[DispatchCompute]}}", {22, 5}},
		{2048, 4, true, {"clouds_2d_fill", "clouds_2d_quad"}, "depth",
		 "2DCloudRenderer{Main{[DispatchCompute]}Edge{[DispatchCompute]}}", {22, 5}},
		{2048, 1, true, {"clouds_2d_quad"}, "depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {22}},
		{2048, 1, false, {"clouds_2d_quad"}, "no_depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {22}},
		{1, 4, true, {"clouds_2d_cubemap"}, "depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {5}},
		{1, 1, true, {"clouds_2d_cubemap"}, "depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {22}},
		{1, 1, false, {"clouds_2d_cubemap"}, "no_depth",
		 "2DCloudRenderer{Edge{[DispatchCompute]}}", {22}},
	};
	test::RecordingTexture depth;
	depth.ensureTexture2DSizeAndFormat(&platform, 32, 32, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 1, 0, false, vec4(), 0.0f, 0);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", amortization " << c.amortization << ", depth " << c.withDepth);
		framebuffer.SetAmortization(c.amortization);
		renderer.PreRenderUpdate(context, 1.0f);
		const size_t from = platform.calls.size();
		std::string scopes;
		{
			test::ProfileScopeRecorder recorder(context, platform.calls);
			EXPECT_TRUE(renderer.Render(context, 1.0f, c.flags, 2, c.withDepth ? &depth : nullptr, nullptr, false, nullptr,
										&framebuffer.GetAmortizationStruct(), &framebuffer, nullptr));
			scopes = recorder.cpu.trace.Text();
		}
		context.frameNumber++;
		EXPECT_EQ(scopes, c.scopes);
		ASSERT_EQ(platform.calls.size() - from, c.techniques.size());
		for (size_t i = 0; i < c.techniques.size(); i++)
		{
			const RecordedCall &d = platform.calls[from + i];
			EXPECT_EQ(d.kind, "DispatchCompute");
			EXPECT_EQ(test::TechniqueName(d), c.techniques[i]);
			EXPECT_EQ(test::PassName(d), c.pass);
			EXPECT_EQ(d.args[0], c.groups[i]);
			EXPECT_EQ(d.args[1], 1);
			EXPECT_EQ(d.args[2], 1);
			const auto constants = test::RecordedConstants<Cloud2DConstants>(d);
			const unsigned face1Groups = c.groups[i] == 22 ? 16u : 4u, face1Row = c.groups[i] == 22 ? 4u : 2u;
			EXPECT_EQ(constants.activeFaces[0], uint4(1, 0, face1Row, 0));
			EXPECT_EQ(constants.activeFaces[1].x, 4u);
			EXPECT_EQ(constants.activeFaces[1].y, face1Groups);
			EXPECT_EQ(constants.faceTargetRanges[4].z, 17u) << "half the face and the margin of a pixel and a half";
			EXPECT_EQ(constants.faceTargetRanges[4].w, 9u);
			EXPECT_EQ(constants.amortizationScale.x, framebuffer.GetAmortizationStruct().GetScale().x);
		}
	}
}

TEST_F(Cloud2DRendererTest, NoFaceInViewDispatchesNothing)
{
	bool drawn = false;
	EXPECT_TRUE(Frame(0, 4, &drawn).empty());
	EXPECT_TRUE(drawn) << "the layer has a keyframe";
}

TEST_F(Cloud2DRendererTest, ALayerWithoutKeyframesClearsItsTargetOnceAndReturnsFalse)
{
	for (int f = 0; f < 6; f++)
		framebuffer.SetFaceViewRegion(f, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	crossplatform::Texture *target = framebuffer.GetFramebuffer(3);
	auto clearsOfTarget = [&] {
		int n = 0;
		for (const auto &c : platform.clears)
			if (c.texture == target)
			{
				n++;
				EXPECT_EQ(c.colour.x, 0.0f);
				EXPECT_EQ(c.colour.w, 1.0f) << "cleared to no cloud: nothing added, everything passed";
			}
		return n;
	};
	EXPECT_FALSE(Frame(0, 1).empty());
	keyframer.DeleteKeyframe(0);
	for (int frame = 0; frame < 3; frame++)
	{
		bool drawn = true;
		EXPECT_TRUE(Frame(0, 1, &drawn).empty());
		EXPECT_FALSE(drawn);
	}
	EXPECT_EQ(clearsOfTarget(), 1);

	// Drawn again, then empty again: one more clear.
	keyframer.CreateKeyframe(0.0f);
	keyframer.Update(0.0f);
	bool drawn = false;
	EXPECT_EQ(Frame(0, 1, &drawn).size(), 1u);
	EXPECT_TRUE(drawn);
	keyframer.DeleteKeyframe(0);
	Frame(0, 1);
	Frame(0, 1);
	EXPECT_EQ(clearsOfTarget(), 2);
}

TEST_F(Cloud2DRendererTest, TheAirComesFromACompleteScatteringVolumeElseFromTheFades)
{
	framebuffer.SetFaceViewRegion(0, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	sky::ScatteringVolume volume;
	volume.RestoreDeviceObjects(&platform);
	for (crossplatform::Texture *t : {volume.worldspaceLossTexture, volume.worldspaceInscatterTexture})
		t->ensureTexture3DSizeAndFormat(&platform, 8, 8, 8, crossplatform::PixelFormat::RGBA_16_FLOAT, true, 1, false);
	struct Case
	{
		sky::ScatteringVolume *volume;
		bool valid, read;
	};
	for (const Case &c : {Case{&volume, true, true}, Case{&volume, false, false}, Case{nullptr, false, false}})
	{
		SCOPED_TRACE(::testing::Message() << (c.volume ? "volume" : "none") << ", complete " << c.valid);
		volume.valid = c.valid;
		renderer.PreRenderUpdate(context, 1.0f);
		const size_t from = platform.calls.size();
		EXPECT_TRUE(renderer.Render(context, 1.0f, 0, 2, nullptr, c.volume, false, nullptr, nullptr, &framebuffer, nullptr));
		context.frameNumber++;
		ASSERT_EQ(platform.calls.size() - from, 1u);
		const RecordedCall &d = platform.calls[from];
		const auto constants = test::RecordedConstants<Cloud2DConstants>(d);
		EXPECT_EQ(constants.useScatteringVolume, c.read ? 1.0f : 0.0f);
		EXPECT_EQ(d.state.textureAssignmentMap.at(8).texture, c.read ? volume.worldspaceLossTexture : nullptr);
		EXPECT_EQ(d.state.textureAssignmentMap.at(9).texture, c.read ? volume.worldspaceInscatterTexture : nullptr);
	}
}

TEST_F(Cloud2DRendererTest, AMultisampledDepthIsBoundOnlyAsSuchAndASingleSampledOneOnlyAsItself)
{
	framebuffer.SetFaceViewRegion(0, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	test::RecordingTexture single, multisampled;
	single.ensureTexture2DSizeAndFormat(&platform, 64, 64, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 1, 0, true, vec4(), 1.0f, 0);
	multisampled.ensureTexture2DSizeAndFormat(&platform, 64, 64, crossplatform::PixelFormat::D_32_FLOAT, false, false, true, 4, 0, true, vec4(), 1.0f, 0);
	for (test::RecordingTexture *depth : {&single, &multisampled})
	{
		renderer.PreRenderUpdate(context, 1.0f);
		const size_t from = platform.calls.size();
		EXPECT_TRUE(renderer.Render(context, 1.0f, 2048, 2, depth, nullptr, false, nullptr, nullptr, &framebuffer, nullptr));
		context.frameNumber++;
		ASSERT_EQ(platform.calls.size() - from, 1u);
		const RecordedCall &d = platform.calls[from];
		EXPECT_EQ(test::PassName(d), "depth");
		EXPECT_EQ(d.state.textureAssignmentMap.at(5).texture, depth == &single ? depth : nullptr) << "depthTexture";
		EXPECT_EQ(d.state.textureAssignmentMap.at(6).texture, depth == &multisampled ? depth : nullptr) << "depthTextureMS";
	}
}

// The direct-light table is uploaded through a staging buffer of its own
// each time, so a still light must upload nothing.
TEST_F(Cloud2DRendererTest, TheDetailTexturesAreDrawnAndTheLightTableUploadedAgainOnlyWhenTheirInputsChange)
{
	auto lightUploads = [&] {
		auto *t = static_cast<test::RecordingTexture *>(renderer.GetDirectLightTexture());
		return t ? t->uploads : 0;
	};
	int uploadsBefore = 0;
	// The passes drawn, by technique.
	auto drawn = [&] {
		uploadsBefore = lightUploads();
		const size_t from = platform.calls.size();
		renderer.PreRenderUpdate(context, 1.0f);
		context.frameNumber++;
		std::string names;
		for (const RecordedCall *c : platform.CallsOf("DrawQuad", from))
			names += (names.empty() ? "" : " ") + test::TechniqueName(*c);
		return names;
	};
	auto detailDraws = [&] {
		const std::string names = drawn();
		return names.empty() ? 0 : int(std::count(names.begin(), names.end(), ' ')) + 1;
	};
	auto uploaded = [&] { return lightUploads() - uploadsBefore; };
	const int first = detailDraws();
	EXPECT_EQ(first, 4) << "density, lighting, the coverage field's rank and the coverage";
	EXPECT_EQ(uploaded(), 1);
	EXPECT_EQ(detailDraws(), 0) << "nothing changed";
	EXPECT_EQ(uploaded(), 0) << "nothing changed";
	// A view drawn, turned, and drawn again changes the per-view constants,
	// which the detail passes do not read.
	framebuffer.SetFaceViewRegion(1, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	for (float yaw : {0.0f, 0.7f})
	{
		context.viewStruct.view = math::Matrix4x4::RotationZ(yaw);
		crossplatform::ViewStruct::Init(context.viewStruct);
		renderer.Render(context, 1.0f, 0, 2, nullptr, nullptr, false, nullptr, &framebuffer.GetAmortizationStruct(), &framebuffer, nullptr);
		EXPECT_EQ(detailDraws(), 0) << "the view turned";
	}
	sky.sun = crossplatform::vec3(0.0f, 0.6f, 0.8f); // the light moved
	EXPECT_EQ(drawn(), "detail_lighting") << "the light moved";
	EXPECT_EQ(detailDraws(), 0);
	// The coverage is made again from the field's rank, which the cloudiness does not move.
	keyframer.GetInterpolatedKeyframe()->cloudiness += 0.1f;
	EXPECT_EQ(drawn(), "coverage") << "the cloudiness moved";
	keyframer.GetInterpolatedKeyframe()->fractalAmplitude += 1.0f;
	EXPECT_EQ(drawn(), "detail_density detail_lighting") << "the detail's noise moved";
	keyframer.SetEdgeNoiseOctaves(keyframer.GetEdgeNoiseOctaves() + 1);
	// (the detail, which reads all but the light and the cloudiness, with it)
	EXPECT_EQ(drawn(), "detail_density detail_lighting coverage_rank coverage") << "the coverage field moved";
	EXPECT_EQ(uploaded(), 0);
	// Restored device objects make the textures anew.
	renderer.RestoreDeviceObjects(&platform);
	EXPECT_EQ(detailDraws(), first);
	EXPECT_EQ(uploaded(), 1) << "a texture made anew";
}

// Only the layer's draw reads the direct-light table, so a hidden layer asks
// the sky for none, and one shown again has its table made in the frame it
// shows. A shown layer under a still sky asks for the light of one texel, to
// see that nothing moved, and makes its table again only when something did.
TEST_F(Cloud2DRendererTest, TheDirectLightTableIsMadeOnlyWhileTheLayerShowsAndOnlyWhenTheSkyMoves)
{
	// The sky's queries of a frame: 1 for the texel that is compared, 1 more for a table.
	auto queriesOfFrame = [&] {
		const int before = sky.directLightQueries;
		renderer.PreRenderUpdate(context, 1.0f);
		context.frameNumber++;
		return sky.directLightQueries - before;
	};
	EXPECT_EQ(queriesOfFrame(), 2) << "the first frame";
	EXPECT_EQ(queriesOfFrame(), 1) << "a still sky";
	keyframer.SetVisible(false);
	for (int frame = 0; frame < 3; frame++)
		EXPECT_EQ(queriesOfFrame(), 0) << "hidden, frame " << frame;
	keyframer.SetVisible(true);
	EXPECT_EQ(queriesOfFrame(), 1) << "shown again under the same sky";
	struct Move
	{
		const char *what;
		std::function<void()> move;
	};
	const Move moves[] = {
		{"the time", [&] { sky.time += 0.01f; }},
		{"the sun", [&] { sky.sun = crossplatform::vec3(0.0f, 0.6f, 0.8f); }},
		{"the moon", [&] { sky.moon = crossplatform::vec3(0.0f, -0.6f, -0.8f); }},
		{"the sky's light alone", [&] { sky.directSunlight = crossplatform::vec3(2.0f, 1.0f, 1.0f); }},
		{"the layer's altitude", [&] { keyframer.GetInterpolatedKeyframe()->cloudBase += 0.5f; }},
	};
	for (const Move &m : moves)
	{
		m.move();
		EXPECT_EQ(queriesOfFrame(), 2) << m.what;
		EXPECT_EQ(queriesOfFrame(), 1) << m.what << ", then still";
	}
	EXPECT_EQ(renderer.GetDirectLightTable().texels.front(), sky.directSunlight) << "the table of the sky's last light";
	renderer.SetSkyInterface(nullptr);
	EXPECT_EQ(queriesOfFrame(), 0) << "no sky";
	renderer.SetSkyInterface(&sky);
	EXPECT_EQ(queriesOfFrame(), 1) << "the same sky again, still";
}
