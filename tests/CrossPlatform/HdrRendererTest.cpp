// The HDR renderer on the recording platform: texture sizes, the tone-map
// and infra-red passes with their bindings and constants, and the debug view.
#include "EffectFixtures.h"
#include "ProfileScopeRecorder.h"
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// Counts the debug quads the base platform would draw.
	class DebugDrawPlatform : public RecordingRenderPlatform
	{
	public:
		using RecordingRenderPlatform::DrawTexture;
		// Keeps the rectangle and texture of each quad and forwards nothing to the base.
		// Overriding one overload hides the base's others by C++ name lookup, which is why the
		// using-declaration above is needed.
		void DrawTexture(DeviceContext &, int x1, int y1, int dx, int dy, Texture *texture, vec4, bool, float, bool) override
		{
			quads.push_back({x1, y1, dx, dy, texture});
		}
		struct Quad
		{
			// The texture pointer is borrowed and serves only for identity checks against the
			// renderer's own textures.
			int x, y, w, h;
			Texture *texture;
		};
		std::vector<Quad> quads;
	};

	// Text of one graphics pass reading constant slot 12 and texture slots 0, 1 and 2. ConstantsOf
	// reads slot 12, so the two must change together.
	std::string Pass(const char *name)
	{
		return std::string("\t\tpass ") + name + "\n\t\t{\n\t\t\tvertex: hdr_vs.spv(main),(c:(12))\n\t\t\tpixel: hdr_ps.spv(main),(c:(12),t:(0,1,2))\n\t\t}";
	}

	// Writes a small hdr effect file for each test and points the context at the recording
	// platform. Members are destroyed in reverse order, so the images go before the platform they
	// were sized with.
	struct HdrRendererTest : ::testing::Test
	{
		void SetUp() override
		{
			// These slots are what the render test checks: single-sample images in 0, multisampled
			// ones in 1, glow in 2.
			std::string text = "texture imageTexture 2d read_only 0\r\ntexture imageTextureMS 2dms read_only 1\r\n"
							   "texture glowTexture 2d read_only 2\r\n{\r\n";
			// These three techniques get a pass for each kind of image, "main" and "msaa"; the two
			// below have a single pass.
			for (const char *t : {"exposure_gamma", "glow_exposure_gamma", "infra_red"})
				text += std::string("\ttechnique ") + t + "\n\t{\n" + Pass("main") + "\n" + Pass("msaa") + "\n\t}\n";
			for (const char *t : {"vanto_glow", "downscale2"})
				text += std::string("\ttechnique ") + t + "\n\t{\n" + Pass("p0") + "\n\t}\n";
			text += "}\n";
			folder.WriteRaw("hdr.ekto", text);
			folder.Use(platform);
			ctx.renderPlatform = &platform;
		}

		// Copies the recorded bytes of slot 12 into a typed struct. The call must have recorded at
		// least sizeof(HdrConstants) bytes there, or the copy reads past the buffer.
		HdrConstants ConstantsOf(const RecordedCall &call) const
		{
			HdrConstants c;
			std::memcpy(&c, call.constantBuffers.at(12).data(), sizeof(c));
			return c;
		}

		// The fixture owns the image, so the returned pointer stays valid for the whole test, even
		// when later calls grow the vector. The sample count decides which pass and slot the
		// renderer picks.
		RecordingTexture *MakeImage(int samples)
		{
			images.emplace_back(new RecordingTexture("image"));
			images.back()->ensureTexture2DSizeAndFormat(&platform, 64, 32, PixelFormat::RGBA_16_FLOAT, false, true, false, samples, 0, false,
														 vec4(), 1.0f, 0);
			return images.back().get();
		}

		EffectFolder folder;
		DebugDrawPlatform platform;
		DeviceContext ctx;
		std::vector<std::unique_ptr<RecordingTexture>> images;
	};
}

TEST_F(HdrRendererTest, BufferSizeGivesFourHalvingLevelsAndASmallGlowTarget)
{
	HdrRenderer hdr;
	hdr.SetBufferSize(1920, 1080); // before a restore: nothing stored
	EXPECT_EQ(hdr.width, 0);
	hdr.RestoreDeviceObjects(&platform);
	// Restoring creates the texture objects, but they have no size until a buffer size is set.
	EXPECT_EQ(hdr.brightTextures[0]->GetWidth(), 0);
	hdr.SetBufferSize(1920, 1080);
	// Level 0 is already half the buffer, and each level halves again, rounding down: 135 / 2
	// gives 67.
	const int sizes[4][2] = {{960, 540}, {480, 270}, {240, 135}, {120, 67}};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(hdr.brightTextures[i]->GetWidth(), sizes[i][0]);
		EXPECT_EQ(hdr.brightTextures[i]->GetLength(), sizes[i][1]);
		EXPECT_EQ(hdr.brightTextures[i]->GetFormat(), PixelFormat::RGBA_16_FLOAT);
		EXPECT_TRUE(hdr.brightTextures[i]->renderTarget);
		EXPECT_EQ(hdr.glowTextures[i]->GetWidth(), sizes[i][0]);
		EXPECT_EQ(hdr.glowTextures[i]->GetFormat(), PixelFormat::R_32_UINT);
		EXPECT_TRUE(hdr.glowTextures[i]->computable);
		EXPECT_EQ(hdr.brightTextures[i]->GetName(), "bright");
		EXPECT_EQ(hdr.glowTextures[i]->GetName(), "glow");
	}
	// The glow target is 1/35 of the buffer, rounded down: 1920 / 35 = 54 and 1080 / 35 = 30.
	EXPECT_EQ(hdr.GetGlowTexture()->GetWidth(), 54);
	EXPECT_EQ(hdr.GetGlowTexture()->GetLength(), 30);

	// A zero size is stored and sizes nothing.
	hdr.SetBufferSize(0, 1080);
	EXPECT_EQ(hdr.width, 0);
	EXPECT_EQ(hdr.brightTextures[0]->GetWidth(), 960);

	// After a device loss the stored size is applied to the new textures at once.
	hdr.SetBufferSize(800, 600);
	hdr.InvalidateDeviceObjects();
	EXPECT_EQ(hdr.width, 800);
	EXPECT_EQ(hdr.brightTextures[0], nullptr);
	hdr.RestoreDeviceObjects(&platform);
	EXPECT_EQ(hdr.brightTextures[0]->GetWidth(), 400);
	// 800 / 35 = 22, so the glow target follows the stored size too.
	EXPECT_EQ(hdr.GetGlowTexture()->GetWidth(), 22);
}

TEST_F(HdrRendererTest, RenderPicksPassAndImageSlotBySampleCount)
{
	HdrRenderer hdr;
	hdr.RestoreDeviceObjects(&platform);
	ASSERT_NE(hdr.hdrEffect, nullptr);
	EXPECT_NE(hdr.exposureGammaTechnique, nullptr);
	EXPECT_NE(hdr.glowTechnique, nullptr);
	EXPECT_EQ(hdr.gaussianEffect, nullptr);
	EXPECT_TRUE(hdr.hdrConstants.IsLinkedToEffect(hdr.hdrEffect));

	struct Case
	{
		RecordingTexture *image;
		int slot;
		const char *pass;
	};
	// Four samples take the msaa pass and slot 1, one sample the main pass and slot 0. A null
	// image still draws its quad, with null bound in slot 0, unlike RenderInfraRed below.
	const Case cases[] = {{MakeImage(4), 1, "msaa"}, {MakeImage(1), 0, "main"}, {nullptr, 0, "main"}};
	for (const Case &k : cases)
	{
		platform.calls.clear();
		hdr.Render(ctx, k.image, 0.25f, 2.0f, 0.45f);
		ASSERT_EQ(platform.calls.size(), 1u);
		const RecordedCall &call = platform.calls[0];
		EXPECT_EQ(call.kind, "DrawQuad");
		EXPECT_EQ(call.state.currentTechnique, hdr.exposureGammaTechnique); // no glow
		EXPECT_EQ(call.state.currentEffectPass->name, k.pass);
		EXPECT_EQ(call.state.textureAssignmentMap.at(k.slot).texture, k.image);
		EXPECT_FALSE(call.state.textureAssignmentMap.usesSlot(2)); // glowTexture
		HdrConstants c = ConstantsOf(call);
		EXPECT_EQ(c.exposure, 2.0f);
		EXPECT_EQ(c.gamma, 0.45f);
		// The third argument of Render becomes the x offset alone; y stays zero.
		EXPECT_EQ(c.offset, vec2(0.25f, 0.0f));
		EXPECT_EQ(c.scatteringVolumeMatrix.m[0], 0.0f); // composition members stay zero
		// The pass must be unapplied once the draw is done, or it would leak into whatever uses
		// the context next.
		EXPECT_EQ(ctx.contextState.currentEffectPass, nullptr);
	}
}

TEST_F(HdrRendererTest, InfraRedSetsFactorsAndZeroOffset)
{
	HdrRenderer hdr;
	hdr.RestoreDeviceObjects(&platform);
	// Leaves an offset of 0.5 in the renderer's constants, so the zero offset expected below shows
	// that the infra-red pass resets it.
	hdr.Render(ctx, MakeImage(1), 0.5f, 1.0f, 1.0f);
	platform.calls.clear();
	hdr.RenderInfraRed(ctx, MakeImage(2), vec3(1, 2, 3), 4.0f, 0.5f);
	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &call = platform.calls[0];
	EXPECT_EQ(call.state.currentTechnique, hdr.hdrEffect->GetTechniqueByName("infra_red"));
	EXPECT_EQ(call.state.currentEffectPass->name, "msaa");
	HdrConstants c = ConstantsOf(call);
	EXPECT_EQ(c.infraredIntegrationFactors, vec3(1, 2, 3));
	EXPECT_EQ(c.offset, vec2(0.0f, 0.0f));
	EXPECT_EQ(c.exposure, 4.0f);
	// A null image draws nothing rather than failing.
	platform.calls.clear();
	hdr.RenderInfraRed(ctx, nullptr, vec3(1, 2, 3), 4.0f, 0.5f);
	EXPECT_TRUE(platform.calls.empty());
}

TEST_F(HdrRendererTest, BlurConstantsAndDebugView)
{
	HdrExtraConstants c = MakeGlowBlurConstants(960, 540, true);
	EXPECT_EQ(c.boxPassesMinusOne, 2);
	// The flag selects the dimension that is split: the height of 540 here, and without it the
	// width, where ceil(960 / 128) = 8.
	EXPECT_EQ(c.pixelsPerThread, 5); // ceil(540 / 128)
	EXPECT_EQ(MakeGlowBlurConstants(960, 540, false).pixelsPerThread, 8);
	EXPECT_NEAR(c.halfBoxFilterWidth, 2.0615528f, 1e-6f);
	// The fraction is taken after adding a half: 2.0615528 + 0.5 = 2.5615528. The reciprocal below
	// is of the full width, 1 / (2 * 2.0615528).
	EXPECT_NEAR(c.fracHalfBoxFilterWidth, 0.5615528f, 1e-6f);
	EXPECT_NEAR(c.oneMinusFracHalfBoxFilterWidth, 0.4384472f, 1e-6f);
	EXPECT_NEAR(c.rcpBoxFilterWidth, 0.2425356f, 1e-6f);

	HdrRenderer hdr;
	hdr.RestoreDeviceObjects(&platform);
	hdr.SetBufferSize(1920, 1080);
	hdr.RenderDebug(ctx, 0, 0, 400);
	// One quad for the glow target, four for the glow levels and four for the bright levels, in
	// that order.
	ASSERT_EQ(platform.quads.size(), 9u);
	EXPECT_EQ(platform.quads[0].texture, hdr.glowTarget);
	for (const auto &q : platform.quads)
	{
		EXPECT_EQ(q.w, 92);
		EXPECT_EQ(q.h, 51); // 92 * 540 / 960
	}
	EXPECT_EQ(platform.quads[1].texture, hdr.glowTextures[0]);
	// Rows are a quad's height plus 8 apart, 51 + 8 = 59, so the third row starts at 118. Columns
	// touch: the fourth starts at 3 * 92 = 276.
	EXPECT_EQ(platform.quads[1].y, 59);
	EXPECT_EQ(platform.quads[8].texture, hdr.brightTextures[3]);
	EXPECT_EQ(platform.quads[8].x, 276);
	EXPECT_EQ(platform.quads[8].y, 118);
}

TEST_F(HdrRendererTest, ScheduleBuildsBothEffectsWithTheBlurDefines)
{
	folder.WriteRaw("gaussian.ekto", "{\n}\n");
	HdrRenderer hdr;
	// The log may already hold entries, so only the difference in effect creations around the call
	// counts.
	int before = 0;
	for (const std::string &line : platform.log)
		before += line == "CreateEffect";
	hdr.ScheduleRecompileShaders(&platform);
	int after = 0;
	for (const std::string &line : platform.log)
		after += line == "CreateEffect";
	EXPECT_EQ(after - before, 2);
	hdr.ScheduleRecompileShaders(nullptr); // nothing
}

TEST_F(HdrRendererTest, SmallViewsKeepEveryTextureAtLeastOneTexelASide)
{
	// A device cannot make a 0x0 image: levels and the 1/35 glow target stop at one texel.
	struct Case
	{
		int w, h;
		int levels[4][2];
		int glow[2];
	};
	// For 20x10 the last level would be 1x0 and the glow target 0x0, and both are raised to 1x1.
	// For 100x34 only the glow height needs it: 100 / 35 = 2, but 34 / 35 = 0.
	const Case cases[] = {{20, 10, {{10, 5}, {5, 2}, {2, 1}, {1, 1}}, {1, 1}},
						  {1, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {1, 1}},
						  {100, 34, {{50, 17}, {25, 8}, {12, 4}, {6, 2}}, {2, 1}}};
	HdrRenderer hdr;
	hdr.RestoreDeviceObjects(&platform);
	// One renderer goes through all the sizes, so its textures are both shrunk and grown again.
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		hdr.SetBufferSize(c.w, c.h);
		for (int i = 0; i < 4; i++)
		{
			EXPECT_EQ(hdr.brightTextures[i]->GetWidth(), c.levels[i][0]);
			EXPECT_EQ(hdr.brightTextures[i]->GetLength(), c.levels[i][1]);
			EXPECT_EQ(hdr.glowTextures[i]->GetWidth(), c.levels[i][0]);
			EXPECT_EQ(hdr.glowTextures[i]->GetLength(), c.levels[i][1]);
		}
		EXPECT_EQ(hdr.GetGlowTexture()->GetWidth(), c.glow[0]);
		EXPECT_EQ(hdr.GetGlowTexture()->GetLength(), c.glow[1]);
	}
}

TEST_F(HdrRendererTest, EachPassRunsInsideItsProfilingScopes)
{
	HdrRenderer hdr;
	hdr.RestoreDeviceObjects(&platform);
	hdr.SetBufferSize(64, 32);
	RecordingTexture *image = MakeImage(1);
	{
		// This recorder ends with the block, and the glow part below starts a trace of its own.
		ProfileScopeRecorder recorder(ctx, platform.calls);
		hdr.Render(ctx, image, 1.0f, 1.0f);
		hdr.RenderInfraRed(ctx, image, vec3(1, 1, 1), 1.0f, 1.0f);
		hdr.RenderWithDistortion(ctx, image, 0.0f, 1.0f, 1.0f); // no label
		const std::string expected = "HDR{[DrawQuad]}RenderInfraRed{[DrawQuad]}";
		EXPECT_EQ(recorder.gpu.trace.Text(), expected);
		EXPECT_EQ(recorder.cpu.trace.Text(), expected);
	}

	// The glow chain, which nothing switches on, nests its own scopes inside "HDR".
	folder.WriteRaw("gaussian.ekto", "texture g_texInput 2d read_only 0\ntexture g_rwtOutput 2d read_write 1000\n{\n"
									 "\ttechnique vanto_gaussian_col\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: g_cs.spv(main),(c:(13),t:(0,1000))\n\t\t}\n\t}\n"
									 "\ttechnique vanto_gaussian_row\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: g_cs.spv(main),(c:(13),t:(0,1000))\n\t\t}\n\t}\n}\n");
	hdr.gaussianEffect = platform.CreateEffect("gaussian", EffectDefines());
	ASSERT_NE(hdr.gaussianEffect, nullptr);
	// Set only after the blur effect exists and the buffer size has given the glow levels their
	// textures, as the glow chain uses both.
	hdr.doGlow = true;
	ProfileScopeRecorder recorder(ctx, platform.calls);
	hdr.Render(ctx, image, 1.0f, 1.0f);
	std::string blur;
	// Each level is blurred by two dispatches, H before W, inside a scope named after the level.
	for (const char *level : {"0", "1", "2", "3"})
		blur += std::string(level) + "{H{[DispatchCompute]}W{[DispatchCompute]}}";
	// Four downscale draws, one per level, come before any blur. The last quad lies in "HDR" but
	// after the glow scope has closed, since the final image is drawn once the glow is ready.
	const std::string expected = "HDR{RenderGlowTexture{downscale{[DrawQuad][DrawQuad][DrawQuad][DrawQuad]}" + blur + "}[DrawQuad]}";
	EXPECT_EQ(recorder.gpu.trace.Text(), expected);
	EXPECT_EQ(recorder.cpu.trace.Text(), expected);
}
