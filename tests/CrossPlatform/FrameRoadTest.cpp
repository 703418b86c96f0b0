// A frame's road through the layer on the recording platform: restore, load
// an effect, link and fill a constant buffer, bind by name, apply a pass,
// draw and dispatch, unapply.
#include "EffectFixtures.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// The bytes are copied out and compared as they stand, so the layout matters: colour takes 16
	// bytes, exposure and frame 4 each, and pad 8, 32 in all. The binding index 5 must agree with
	// the c:(5) entries of the shader lines in SetUp.
	struct FrameConstants
	{
		static constexpr int bindingIndex = 5;
		vec4 colour;
		float exposure;
		int frame;
		vec2 pad;
	};
	static_assert(sizeof(FrameConstants) == 32);

	// Each test gets its own effect file, platform and context, with default targets of 320 by
	// 200.
	struct FrameRoadTest : FreshFramebufferState
	{
		void SetUp() override
		{
			// The base part runs first, so the default targets set at the end of this function are
			// not overwritten by it.
			FreshFramebufferState::SetUp();
			// The slots here are the ones the tests look for: texture 3, writable texture 1002,
			// sampler 4, and for compute also buffers 6 and 1007. Each shader line repeats the
			// slots it uses, and the pass's masks come from those lines.
			folder.Write("frame.ekto", {
				"texture inputTexture 2d read_only 3",
				"texture outputTexture 2d read_write 1002",
				"SamplerState clampPoint 4,POINT,CLAMP,CLAMP,CLAMP",
				"DepthStencilState TestDepth true,0,7",
				"{",
				"\ttechnique draw",
				"\t{",
				"\t\tpass main",
				"\t\t{",
				"\t\t\tdepthstencil: TestDepth",
				"\t\t\tvertex: frame_vs.spv(main),(c:(5))",
				"\t\t\tpixel: frame_ps.spv(main),(c:(5),t:(3),s:(4))",
				"\t\t}",
				"\t}",
				"\ttechnique compute",
				"\t{",
				"\t\tpass main",
				"\t\t{",
				"\t\t\tcompute: frame_cs.spv(main),(t:(3,1002),b:(6),z:(1007))",
				"\t\t}",
				"\t}",
				"}",
			});
			// The binary path has to be set before CreateEffect can find "frame" in the folder.
			folder.Use(platform);
			platform.RestoreDeviceObjects(nullptr);
			ctx.renderPlatform = &platform;
			ctx.frameNumber = 10;
			BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, 320, 200);
		}

		EffectFolder folder;
		RecordingRenderPlatform platform;
		DeviceContext ctx;
	};
}

TEST_F(FrameRoadTest, DrawSeesTheBindingsAndTheConstantBytesOfTheMoment)
{
	Effect *effect = platform.CreateEffect("frame");
	ASSERT_NE(effect, nullptr);
	ConstantBuffer<FrameConstants> constants;
	// The platform buffer is made before the constants are linked to the effect and filled.
	constants.RestoreDeviceObjects(&platform);
	constants.LinkToEffect(effect, "FrameConstants");
	Texture *texture = platform.CreateTexture("input");
	// The texture needs a size to become valid; an invalid one bound by name would be replaced by
	// null.
	static_cast<Texture *>(texture)->ensureTexture2DSizeAndFormat(&platform, 64, 32, PixelFormat(12));
	SamplerState *sampler = platform.GetOrCreateSamplerStateByName("clampPoint");

	constants.colour = vec4(1.0f, 0.5f, 0.25f, 1.0f);
	constants.exposure = 2.0f;
	constants.frame = 10;
	// Hands over the bytes as they are now. Later writes to constants do not reach the platform
	// until this is called again, which is why the first draw sees frame 10.
	effect->SetConstantBuffer(ctx, &constants);
	effect->SetTexture(ctx, "inputTexture", texture);
	effect->SetSamplerState(ctx, "clampPoint", sampler);
	effect->Apply(ctx, "draw", 0);
	platform.Draw(ctx, 3, 0);
	// The next draw sees the new bytes only after the buffer is set again.
	constants.frame = 11;
	effect->SetConstantBuffer(ctx, &constants);
	platform.DrawQuad(ctx);
	effect->UnbindTextures(ctx);
	effect->Unapply(ctx);

	ASSERT_EQ(platform.calls.size(), 2u);
	// Each recorded call keeps its own copy of the state, so it can be checked although the
	// context has since been unbound and unapplied.
	const RecordedCall &draw = platform.calls[0];
	EXPECT_EQ(draw.kind, "Draw");
	EXPECT_EQ(draw.args[0], 3);
	ASSERT_NE(draw.state.currentEffectPass, nullptr);
	EXPECT_EQ(draw.state.currentEffectPass->name, "main");
	EXPECT_EQ(draw.state.currentEffect, effect);
	EXPECT_TRUE(draw.state.effectPassValid);
	EXPECT_TRUE(draw.state.textureAssignmentMap.usesSlot(3));
	EXPECT_EQ(draw.state.textureAssignmentMap.at(3).texture, texture);
	EXPECT_EQ(draw.state.textureAssignmentMap.at(3).resourceType, 16);
	// No mip was passed to SetTexture, and -1 is what that leaves in the assignment.
	EXPECT_EQ(draw.state.textureAssignmentMap.at(3).mip, -1);
	EXPECT_EQ(draw.state.samplerStateOverrides.at(4), sampler);
	EXPECT_EQ(draw.state.applyBuffers.at(5).Get(), &constants);
	EXPECT_EQ(draw.targets.viewport.w, 320);
	// Checked first because at(5) would throw if no bytes had been recorded for that slot.
	ASSERT_EQ(draw.constantBuffers.count(5), 1u);
	FrameConstants seen;
	// The recording holds plain bytes, and copying them into a real struct avoids reading them
	// through a pointer of another type.
	std::memcpy(&seen, draw.constantBuffers.at(5).data(), sizeof(seen));
	EXPECT_EQ(seen.frame, 10);
	EXPECT_EQ(seen.exposure, 2.0f);
	std::memcpy(&seen, platform.calls[1].constantBuffers.at(5).data(), sizeof(seen));
	EXPECT_EQ(seen.frame, 11);

	// The pass's state, the shaders and their slots came from the file.
	EffectPass *pass = draw.state.currentEffectPass;
	ASSERT_NE(pass->depthStencilState, nullptr);
	// The last number of TestDepth in the file, 7, is read as GREATER_EQUAL.
	EXPECT_EQ(pass->depthStencilState->desc.depth.comparison, DepthComparison::GREATER_EQUAL);
	EXPECT_TRUE(pass->usesConstantBufferSlot(5));
	EXPECT_TRUE(pass->usesTextureSlot(3));
	EXPECT_TRUE(pass->usesSamplerSlot(4));

	// State was applied before each draw, and the frame started once.
	int first = platform.Find("ApplyContextState");
	// Find gives a position in the platform's log, negative if the entry is absent, so the order
	// checks below need this one to hold. The search from first + 1 finds the state applied for
	// the second draw.
	ASSERT_GE(first, 0);
	EXPECT_LT(platform.Find("StartRender"), first);
	EXPECT_LT(first, platform.Find("Draw 3 0"));
	EXPECT_LT(platform.Find("ApplyContextState", first + 1), platform.Find("DrawQuad"));
	// Two draws with the same ctx.frameNumber start one frame, not two.
	EXPECT_EQ(platform.GetFrameIndex(), 1);

	// Unbinding empties the tables for the next draw.
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.GetCount(), 0);
	EXPECT_EQ(ctx.contextState.applyBuffers.GetCount(), 0);
	EXPECT_EQ(ctx.contextState.currentEffectPass, nullptr);
	// The recorded state and pass point into these objects, so they are deleted only after the
	// last check.
	delete texture;
	delete effect;
}

TEST_F(FrameRoadTest, DispatchSeesWritableBindings)
{
	Effect *effect = platform.CreateEffect("frame");
	Texture *target = platform.CreateTexture("out");
	// The final true asks for a texture that compute shaders can write.
	static_cast<Texture *>(target)->ensureTexture2DSizeAndFormat(&platform, 16, 16, PixelFormat(1), true);
	StructuredBuffer<vec4> input, output;
	input.RestoreDeviceObjects(&platform, 4);
	output.RestoreDeviceObjects(&platform, 4, true, true);
	// Declare the two buffers as the effect file would.
	effect->textureResources["inputBuffer"] = new ShaderResource{SRT_STRUCTURED_BUFFER, nullptr, 6, -1, true, "inputBuffer"};
	// The compute line already names slots 6 and 1007, but no declarations give them names.
	// Without these two entries the Apply calls below could not turn a name into a slot.
	effect->textureResources["outputBuffer"] = new ShaderResource{ShaderResourceType(4097), nullptr, 1007, -1, true, "outputBuffer"};

	// Bindings made before Apply must survive it, since the dispatch comes afterwards.
	effect->SetUnorderedAccessView(ctx, "outputTexture", target);
	input.Apply(ctx, effect, "inputBuffer");
	output.ApplyAsUnorderedAccessView(ctx, effect, "outputBuffer");
	effect->Apply(ctx, "compute", 0);
	platform.DispatchCompute(ctx, 2, 2, 1);
	effect->Unapply(ctx);

	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &dispatch = platform.calls[0];
	EXPECT_EQ(dispatch.kind, "DispatchCompute");
	EXPECT_EQ(dispatch.args[1], 2);
	// The writable slots lose their 1000 in the tables: 1002 becomes 2 here and 1007 becomes 7
	// below.
	EXPECT_EQ(dispatch.state.rwTextureAssignmentMap.at(2).texture, target);
	EXPECT_TRUE(dispatch.state.rwTextureAssignmentMap.at(2).uav);
	EXPECT_EQ(dispatch.state.applyStructuredBuffers.at(6), input.platformStructuredBuffer);
	EXPECT_EQ(dispatch.state.applyRwStructuredBuffers.at(7), output.platformStructuredBuffer);
	auto *pass = static_cast<RecordingEffectPass *>(dispatch.state.currentEffectPass);
	EXPECT_EQ(pass->applyCount, 1);
	// The pass was applied once, and as compute; a dispatch must not set it up as a draw would.
	EXPECT_TRUE(pass->lastAsCompute);
	EXPECT_TRUE(pass->usesRwTextureSlot(2));
	EXPECT_TRUE(pass->usesStructuredBufferSlot(6));
	EXPECT_TRUE(pass->usesRwStructuredBufferSlot(7));
	delete target;
	delete effect;
}

TEST_F(FrameRoadTest, DrawWithoutAPassBindsNothing)
{
	// No effect was applied, so there is no current pass. The platform must skip the draw and log
	// that, not record a call with empty state.
	platform.Draw(ctx, 3, 0);
	EXPECT_TRUE(platform.calls.empty());
	EXPECT_GE(platform.Find("Draw skipped"), 0);
}
