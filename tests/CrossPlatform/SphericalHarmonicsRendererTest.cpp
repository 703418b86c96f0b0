// The spherical-harmonics renderer on the recording platform: seeds, buffer
// sizes, the jitter and encode passes, roughness mips, probe queries and the
// irradiance map.
#include "EffectFixtures.h"
#include "ProfileScopeRecorder.h"
#include "Platform/CrossPlatform/SphericalHarmonicsRenderer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// Writes small effect files, points a recording platform at them and provides a cubemap. The
	// renderer under test then loads its effects as usual, and its dispatches and draws end up in
	// platform.calls with the bindings they had.
	struct ShRendererTest : ::testing::Test
	{
		void SetUp() override
		{
			// The seed counter is shared by all renderers, so without this reset the seeds would
			// depend on which tests ran before.
			SphericalHarmonicsRenderer::ResetSeedCounter();
			// Lists the slots the pass uses: constant buffer 10, inputs 0 to 2 and writable
			// buffers from 1000 on. The recorded state indexes writable slots from 0, so 1000
			// appears as 0 and 1001 as 1.
			const std::string cs = "compute: sh_cs.spv(main),(c:(10),t:(0,1,2,1000,1001))";
			folder.WriteRaw("spherical_harmonics.ekto",
							"texture cubemapTexture cubemap read_only 0\n"
							"texture samplesBuffer structuredbuffer read_only 1\n"
							"texture cubemapAsTexture2DArray 2d read_only 2 array\n"
							"texture samplesBufferRW structuredbuffer read_write 1000\n"
							"texture targetBuffer structuredbuffer read_write 1001\n{\n" +
								EffectTechniqueText("jitter", {"p0"}, cs) + EffectTechniqueText("encode", {"p0"}, cs) + EffectTechniqueText("probe_query", {"p0"}, cs) + "}\n");
			// The light-probe passes use constant slot 9, which is why their constants are read
			// from 9 and those of the compute passes from 10.
			const std::string ps = "pixel: lp_ps.spv(main),(c:(9),t:(0,1))";
			folder.WriteRaw("light_probes.ekto", "texture sourceCubemap cubemap read_only 0\n"
												 "texture basisBuffer structuredbuffer read_only 1\n"
												 "group mip_from_roughness\n{\n" +
													 EffectTechniqueText("mip_from_roughness_blend", {"smooth", "general", "rough"}, ps) +
													 EffectTechniqueText("mip_from_roughness_no_blend", {"smooth", "general", "rough"}, ps) + "}\n{\n" +
													 EffectTechniqueText("irradiance_map", {"p0"}, ps) + "}\n");
			// Has to come before a test calls RestoreDeviceObjects, so that the renderer finds
			// these files.
			folder.Use(platform);
			ctx.renderPlatform = &platform;
			cubemap.reset(new RecordingTexture("sky"));
			// Nine mips are more than a 64 texel face needs, but they give the roughness curve the
			// count that the tests below use.
			cubemap->ensureTextureArraySizeAndFormat(&platform, 64, 64, 1, 9, PixelFormat::RGBA_16_FLOAT, false, true, true);
		}

		template <typename T>
		T ConstantsOf(const RecordedCall &call, int slot) const
		{
			T c;
			// Copies the recorded bytes instead of casting their address, which avoids alignment
			// trouble. The slot must hold at least sizeof(T) bytes.
			std::memcpy(&c, call.constantBuffers.at(slot).data(), sizeof(c));
			return c;
		}
		// An unchecked cast, valid because the buffers come from the recording platform.
		static RecordingPlatformStructuredBuffer *Platform(PlatformStructuredBuffer *b) { return static_cast<RecordingPlatformStructuredBuffer *>(b); }

		EffectFolder folder;
		RecordingRenderPlatform platform;
		DeviceContext ctx;
		// Declared after the platform, so it is destroyed first, while the platform still exists.
		std::unique_ptr<RecordingTexture> cubemap;
	};
}

TEST(RoughnessFromMipTest, CurveAndPasses)
{
	// With nine mips the roughness climbs from about 0.056 at mip 1 to 1 at mip 6, before the
	// chain ends.
	EXPECT_NEAR(RoughnessFromMip(1, 9), 0.0557f, 1e-4f);
	EXPECT_NEAR(RoughnessFromMip(6, 9), 1.0f, 1e-6f);
	EXPECT_STREQ(RoughnessPassName(RoughnessFromMip(1, 9)), "general");
	EXPECT_STREQ(RoughnessPassName(RoughnessFromMip(6, 9)), "rough");
	// Probes both borders: 0.0099 is still smooth while 0.01 is general, and 0.98 is still general
	// while 0.99 is rough.
	EXPECT_STREQ(RoughnessPassName(0.0099f), "smooth");
	EXPECT_STREQ(RoughnessPassName(0.01f), "general");
	EXPECT_STREQ(RoughnessPassName(0.98f), "general");
	EXPECT_STREQ(RoughnessPassName(0.99f), "rough");
}

TEST_F(ShRendererTest, SeedsCountUpPerRestoreAndWrapAfterAThousand)
{
	SphericalHarmonicsRenderer a, b;
	EXPECT_EQ(a.GetOrder(), 4);
	a.RestoreDeviceObjects(&platform);
	b.RestoreDeviceObjects(&platform);
	// Both objects draw from one counter, so the second renderer gets the next number and not its
	// own 0.
	EXPECT_EQ(a.randomSeed, 0);
	EXPECT_EQ(b.randomSeed, 1);
	// Restores 3 to 1001. The seed equals i, so the last one is 1000, the highest before the wrap.
	for (int i = 2; i < 1001; i++)
		a.RestoreDeviceObjects(&platform);
	EXPECT_EQ(a.randomSeed, 1000);
	a.RestoreDeviceObjects(&platform);
	EXPECT_EQ(a.randomSeed, 0); // the 1002nd restore
	// The probe buffer gets its starting size during the restore, whereas the coefficients wait
	// for the first calculation.
	EXPECT_EQ(a.probeQueryBuffer.GetCount(), 256);
	EXPECT_EQ(a.coefficientsBuffer.GetCount(), 0);
}

TEST_F(ShRendererTest, CalcDispatchesJitterThenOneEncodeGroupPerCoefficient)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	// A second restore makes the seed 1, so the check of the constant below cannot be met by a
	// field left at zero.
	sh.RestoreDeviceObjects(&platform); // seed 1
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	ASSERT_EQ(platform.calls.size(), 2u);
	const RecordedCall &jitter = platform.calls[0], &encode = platform.calls[1];
	EXPECT_EQ(jitter.state.currentTechnique, sh.shEffect->GetTechniqueByName("jitter"));
	EXPECT_EQ(jitter.args[0], 1);
	// The jitter pass writes the samples buffer, and the encode pass then reads the same buffer as
	// input. This is why the order of the two dispatches matters.
	EXPECT_EQ(jitter.state.applyRwStructuredBuffers.at(0), sh.samplesBuffer.platformStructuredBuffer);
	EXPECT_EQ(jitter.state.textureAssignmentMap.at(0).texture, cubemap.get());
	EXPECT_EQ(encode.state.currentTechnique, sh.shEffect->GetTechniqueByName("encode"));
	// Order 4 has 4 * 4 = 16 coefficients, and each gets its own thread group.
	EXPECT_EQ(encode.args[0], 16);
	EXPECT_EQ(encode.state.applyStructuredBuffers.at(1), sh.samplesBuffer.platformStructuredBuffer);
	EXPECT_EQ(encode.state.applyRwStructuredBuffers.at(1), sh.coefficientsBuffer.platformStructuredBuffer);
	auto c = ConstantsOf<SphericalHarmonicsConstants>(encode, 10);
	EXPECT_EQ(c.numBands, 4);
	EXPECT_EQ(c.numCoefficients, 16);
	// The samples form a 4 by 4 grid, so there are 16 and each weighs 1 / 16.
	EXPECT_EQ(c.sqrtJitterSamples, 4);
	EXPECT_EQ(c.numJitterSamples, 16);
	EXPECT_EQ(c.invNumJitterSamples, 1.0f / 16);
	EXPECT_EQ(c.randomSeed, 1);
	EXPECT_EQ(sh.coefficientsBuffer.GetCount(), 16);
	EXPECT_EQ(sh.samplesBuffer.GetCount(), 16);
	EXPECT_TRUE(Platform(sh.coefficientsBuffer.platformStructuredBuffer)->computable);
	// Written by the compute pass and also readable by the CPU, so the buffer needs both flags.
	EXPECT_TRUE(Platform(sh.coefficientsBuffer.platformStructuredBuffer)->cpu_read);

	// Order changes: clamped, unchanged values keep the buffer, a new one drops it.
	sh.SetOrder(6);
	EXPECT_EQ(sh.GetOrder(), 4);
	EXPECT_EQ(sh.coefficientsBuffer.GetCount(), 16);
	// The buffer is dropped at once but made again only by the next calculation, now with 2 * 2 =
	// 4 elements.
	sh.SetOrder(2);
	EXPECT_EQ(sh.coefficientsBuffer.GetCount(), 0);
	platform.calls.clear();
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	EXPECT_EQ(sh.coefficientsBuffer.GetCount(), 4);
	ASSERT_EQ(platform.calls.size(), 2u);
	EXPECT_EQ(platform.calls[1].args[0], 4);
	EXPECT_EQ(ConstantsOf<SphericalHarmonicsConstants>(platform.calls[1], 10).numBands, 2);
}

TEST_F(ShRendererTest, MipsByRoughnessBlendAndPasses)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	// Face 3, from source mip 0 into mip 1. The factor 0.25 arrives in the shader as alpha 1 -
	// 0.25 = 0.75.
	sh.RenderMipsByRoughness(ctx, cubemap.get(), 3, 0, 0.25f);
	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &call = platform.calls[0];
	EXPECT_EQ(call.state.currentTechnique, sh.mipFromRoughnessBlendTechnique);
	EXPECT_EQ(call.state.currentEffectPass->name, "general");
	// The cubemap is both input and target of this draw. Reading mip 0 while writing mip 1 keeps
	// the two apart.
	EXPECT_EQ(call.targets.textureTargets[0].texture, cubemap.get());
	EXPECT_EQ(call.state.textureAssignmentMap.at(0).mip, 0);
	auto c = ConstantsOf<LightProbeConstants>(call, 9);
	EXPECT_EQ(c.alpha, 0.75f);
	EXPECT_EQ(c.face, 3);
	EXPECT_EQ(c.mip, 1);
	EXPECT_EQ(c.numMips, 9);
	EXPECT_NEAR(c.roughness, 0.0557f, 1e-4f);

	platform.calls.clear();
	// Source mip 5 means target mip 6, where the roughness is 1, so the rough pass is chosen. A
	// factor of 0 selects the technique without blending.
	sh.RenderMipsByRoughness(ctx, cubemap.get(), 0, 5, 0.0f);
	EXPECT_EQ(platform.calls[0].state.currentTechnique, sh.mipFromRoughnessNoBlendTechnique);
	EXPECT_EQ(platform.calls[0].state.currentEffectPass->name, "rough");

	platform.calls.clear();
	// Mip 0 is the source, so mips 1 to 8 are rendered, each with six faces: 48 draws. The last
	// one has face 5 and mip 8.
	EXPECT_EQ(sh.RenderAllMipsByRoughness(ctx, cubemap.get()), 8u);
	EXPECT_EQ(platform.calls.size(), 8u * 6u);
	auto last = ConstantsOf<LightProbeConstants>(platform.calls.back(), 9);
	EXPECT_EQ(last.face, 5);
	EXPECT_EQ(last.mip, 8);
}

TEST_F(ShRendererTest, ProbesGrowTheBufferAndRefuseNaN)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	// Room for 20 * 20 probes. The value -1 cannot be mistaken for the zeros that a successful
	// query copies in.
	std::vector<vec4> results(400, vec4(-1, -1, -1, -1));
	// The effect must be registered first.
	EXPECT_FALSE(sh.RenderProbes(ctx, cubemap.get(), 0, 2, int2(1, 2), int2(20, 20), results.data()));
	sh.RecompileShaders();
	// The recording platform's read-back holds what the "GPU" side holds: zeros.
	EXPECT_TRUE(sh.RenderProbes(ctx, cubemap.get(), 0, 2, int2(1, 2), int2(20, 20), results.data()));
	// 400 probes do not fit in the initial 256, so the buffer is made anew with twice the number
	// asked for.
	EXPECT_EQ(sh.probeQueryBuffer.GetCount(), 800);
	EXPECT_EQ(results[399], vec4(0, 0, 0, 0));
	const RecordedCall &call = platform.calls.back();
	EXPECT_EQ(call.kind, "DispatchCompute");
	// The dispatch has the dimensions of the probe grid, 20 by 20.
	EXPECT_EQ(call.args[0], 20);
	EXPECT_EQ(call.args[1], 20);
	auto c = ConstantsOf<SphericalHarmonicsConstants>(call, 10);
	EXPECT_EQ(c.probeStart.x, 1);
	EXPECT_EQ(c.probeStart.y, 2);
	EXPECT_EQ(c.probeStart.z, 2);
	EXPECT_EQ(c.probeGridSize, int2(20, 20));
	// Input 2 is declared as a 2D array, so the query addresses the cubemap by face index instead
	// of by direction.
	EXPECT_EQ(call.state.textureAssignmentMap.at(2).texture, cubemap.get());

	sh.RenderProbes(ctx, cubemap.get(), 0, 0, int2(0, 0), int2(10, 10), results.data());
	// 100 probes fit in the existing buffer, which is kept at its size and not shrunk.
	EXPECT_EQ(sh.probeQueryBuffer.GetCount(), 800);

	// A NaN in any first component: false and the results untouched.
	auto *sb = Platform(sh.probeQueryBuffer.platformStructuredBuffer);
	vec4 bad(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
	// Puts the NaN into probe 7, inside the 100 probes read next but not at the start, so checking
	// the first probe alone would miss it.
	std::memcpy(sb->gpu.data() + 7 * sizeof(vec4), &bad, sizeof(bad));
	// A fresh fill, so a partial copy before the refusal would show as a value other than 5.
	std::fill(results.begin(), results.end(), vec4(5, 5, 5, 5));
	EXPECT_FALSE(sh.RenderProbes(ctx, cubemap.get(), 0, 0, int2(0, 0), int2(10, 10), results.data()));
	EXPECT_EQ(results[0], vec4(5, 5, 5, 5));
	EXPECT_FALSE(sh.RenderProbes(ctx, cubemap.get(), 0, 0, int2(0, 0), int2(10, 10), nullptr));
	EXPECT_FALSE(sh.RenderProbes(ctx, cubemap.get(), 0, 0, int2(0, 0), int2(-1, 10), results.data()));
}

TEST_F(ShRendererTest, EnvmapDrawsOneFaceOrAllSix)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	// Needed first, since drawing the irradiance map reads the coefficients that this call
	// creates.
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	// Faces run from 0 to 5. Both 7 and -1 lie outside and mean all six faces, while 2 draws just
	// that one.
	for (auto [face, draws] : {std::pair{7, 6}, std::pair{-1, 6}, std::pair{2, 1}})
	{
		platform.calls.clear();
		sh.RenderEnvmap(ctx, cubemap.get(), face, 0.5f);
		ASSERT_EQ(int(platform.calls.size()), draws) << face;
		const RecordedCall &first = platform.calls[0];
		// Drawing all six starts at layer 0; a single face goes straight to its own layer.
		EXPECT_EQ(first.targets.textureTargets[0].layer, face == 2 ? 2 : 0);
		EXPECT_EQ(first.state.applyStructuredBuffers.at(1), sh.coefficientsBuffer.platformStructuredBuffer);
		auto c = ConstantsOf<LightProbeConstants>(first, 9);
		EXPECT_EQ(c.numSHBands, 4);
		EXPECT_EQ(c.alpha, 0.5f);
	}
	EXPECT_EQ(platform.appliedStates.back(), platform.GetStandardRenderState(STANDARD_ALPHA_BLENDING));
}

TEST_F(ShRendererTest, InvalidateReleasesEveryApiBuffer)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	// Makes the sample and coefficient buffers exist, so the null checks below show a release and
	// not a buffer that was never made.
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	sh.InvalidateDeviceObjects();
	EXPECT_EQ(sh.shEffect, nullptr);
	EXPECT_EQ(sh.lightProbesEffect, nullptr);
	EXPECT_EQ(sh.coefficientsBuffer.platformStructuredBuffer, nullptr);
	EXPECT_EQ(sh.samplesBuffer.platformStructuredBuffer, nullptr);
	EXPECT_EQ(sh.probeQueryBuffer.platformStructuredBuffer, nullptr);
	EXPECT_EQ(sh.shConstants.platformConstantBuffer, nullptr);
	EXPECT_EQ(sh.lightProbeConstants.platformConstantBuffer, nullptr);
}

TEST_F(ShRendererTest, ProjectionAndIrradianceRunInsideTheirProfilingScopes)
{
	SphericalHarmonicsRenderer sh;
	sh.RestoreDeviceObjects(&platform);
	std::unique_ptr<RecordingTexture> target(new RecordingTexture("irradiance"));
	target->ensureTextureArraySizeAndFormat(&platform, 8, 8, 1, 1, PixelFormat::RGBA_16_FLOAT, false, true, true);
	// Takes the platform's call list, so draws and dispatches can be placed inside the scope that
	// was open when they happened. It is created after the restore, so the trace starts with the
	// calculation.
	ProfileScopeRecorder recorder(ctx, platform.calls);
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	sh.RenderEnvmap(ctx, target.get(), 2, 0.0f);
	// A scope is written as name{...} with its contents nested inside, and a recorded call as
	// [kind]. The empty clear{} is a scope in which nothing was dispatched or drawn.
	const std::string expected =
		"Calc Spherical Harmonics{clear{}jitter{[DispatchCompute]}encode{[DispatchCompute]}}RenderEnvmap draw{[DrawQuad]}";
	EXPECT_EQ(recorder.gpu.trace.Text(), expected);
	// CPU and GPU scopes must open and close in the same order, so one string serves for both.
	EXPECT_EQ(recorder.cpu.trace.Text(), expected);
	// Order 0 does nothing, not even an empty scope.
	sh.SetOrder(0);
	sh.CalcSphericalHarmonics(ctx, cubemap.get());
	// The trace only grows, so equality with the earlier text shows that the call added nothing.
	EXPECT_EQ(recorder.gpu.trace.Text(), expected);
}
