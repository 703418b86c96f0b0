/*
 * Checks the shared base classes for textures, layouts, samplers, queries and lights, using small
 * recording subclasses where a concrete type is needed. The render-target test follows a texture
 * onto the framebuffer stack and off again, since the viewport that the platform reports depends
 * on the top of that stack. Layout faults are observed as assertion text on std::cerr, which does
 * not stop the test.
 */
#include "Platform/CrossPlatform/Light.h"
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::RecordingRenderPlatform;
using vanto::test::RecordingTexture;
using vanto::test::StreamCapture;

namespace
{
	// Adds nothing of its own; it gives these tests the FreshFramebufferState base, which matters
	// because the framebuffer stack and default targets are reached through static functions.
	struct ResourceBasesTest : vanto::test::FreshFramebufferState
	{
	};
}

TEST_F(ResourceBasesTest, NewTextureDefaults)
{
	RecordingTexture t("name");
	EXPECT_EQ(t.GetMipCount(), 1);
	EXPECT_EQ(t.GetWidth() + t.GetLength() + t.GetDepth(), 0);
	EXPECT_FALSE(t.IsCubemap());
	EXPECT_EQ(int(t.GetFormat()), 0);
	EXPECT_EQ(t.NumFaces(), 0);
	EXPECT_TRUE(t.textureLoadComplete);
	EXPECT_EQ(t.GetName(), "name");
	// A cubemap has six faces per array element, so two elements give 12. The new texture above
	// reports 0.
	t.arraySize = 2;
	t.cubemap = true;
	EXPECT_EQ(t.NumFaces(), 12);
}

TEST_F(ResourceBasesTest, ActivateRenderTargetSetsMipViewportAndRestoresTheOuterTargets)
{
	RecordingRenderPlatform platform;
	DeviceContext ctx;
	ctx.renderPlatform = &platform;
	BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, 640, 480);

	RecordingTexture t;
	static_cast<Texture &>(t).ensureTexture2DSizeAndFormat(&platform, 1000, 10, PixelFormat(1));
	// Layer 2, mip 3. Each mip halves the size and rounds down, but not below one texel: 1000 / 8
	// = 125 and 10 / 8 = 1.
	t.activateRenderTarget(ctx, 2, 3);
	TargetsAndViewport *top = BaseFramebuffer::GetFrameBufferStack().top();
	// The stack holds the address of the texture's own record, not a copy, so the texture must
	// outlive its activation.
	ASSERT_EQ(top, &t.targetsAndViewport);
	EXPECT_EQ(top->num, 1);
	EXPECT_EQ(top->textureTargets[0].texture, &t);
	EXPECT_EQ(top->textureTargets[0].layer, 2);
	EXPECT_EQ(top->textureTargets[0].mip, 3);
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 125);
	EXPECT_EQ(platform.GetViewport(ctx, 0).h, 1);
	t.deactivateRenderTarget(ctx);
	EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().empty());
	// The host's viewport is untouched by the texture's activation.
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 640);
	EXPECT_EQ(platform.GetViewport(ctx, 0).h, 480);

	// Negative layer and mip both fall back to 0, which gives the full width of 1000.
	t.activateRenderTarget(ctx, -1, -1);
	EXPECT_EQ(t.targetsAndViewport.textureTargets[0].layer, 0);
	EXPECT_EQ(t.targetsAndViewport.textureTargets[0].mip, 0);
	EXPECT_EQ(t.targetsAndViewport.viewport.w, 1000);
	t.deactivateRenderTarget(ctx);
}

TEST_F(ResourceBasesTest, LayoutElementsMustBePacked)
{
	StreamCapture err(std::cerr);
	// The first element takes 12 bytes, so the second must start at offset 12. Its 8 bytes bring
	// the total to 20.
	LayoutDesc packed[] = {{"POSITION", 0, PixelFormat(16), 0, 0, false, 0}, {"TEXCOORD", 0, PixelFormat(24), 0, 12, false, 0}};
	Layout layout;
	layout.SetDesc(packed, 2);
	EXPECT_EQ(layout.GetStructSize(), 20);
	EXPECT_EQ(layout.GetDesc().size(), 2u);
	EXPECT_EQ(err.str(), "");

	// Offset 16 leaves a gap of 4 bytes after the first element. That is reported, yet the struct
	// size remains the sum of the element sizes, 20.
	LayoutDesc gap[] = {{"POSITION", 0, PixelFormat(16), 0, 0, false, 0}, {"TEXCOORD", 0, PixelFormat(24), 0, 16, false, 0}};
	layout.SetDesc(gap, 2);
	EXPECT_EQ(layout.GetStructSize(), 20);
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: d->alignedByteOffset==struct_size"), std::string::npos);
}

TEST_F(ResourceBasesTest, LayoutApplyRecordsTheCurrentLayoutAndDestroyingAnAppliedOneIsReported)
{
	DeviceContext ctx;
	StreamCapture err(std::cerr);
	{
		Layout layout;
		layout.Apply(ctx);
		EXPECT_EQ(ctx.contextState.currentLayout, &layout);
		layout.Unapply(ctx);
		EXPECT_EQ(ctx.contextState.currentLayout, nullptr);
		// Imitates a layout that is still applied. The inner scope then runs the destructor before
		// the captured text is read.
		layout.apply_count = 1;
	}
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: apply_count==0"), std::string::npos);
}

TEST_F(ResourceBasesTest, NewSamplerStateAndQueryDefaults)
{
	vanto::test::RecordingSamplerState sampler(nullptr);
	EXPECT_EQ(sampler.default_slot, -1);
	vanto::test::RecordingQuery query(QUERY_TIMESTAMP);
	EXPECT_EQ(query.type, QUERY_TIMESTAMP);
	// A query that was never issued counts as done in each of its six entries, but has no results
	// to offer.
	for (int i = 0; i < 6; i++)
	{
		EXPECT_TRUE(query.doneQuery[i]);
		EXPECT_FALSE(query.gotResults[i]);
	}
}

namespace
{
	// Gives a value that depends on time, so a curve can be told from a constant: at 1.5 it
	// returns 3.
	struct Curve : AnimationCurve
	{
		float Evaluate(double time) const override { return float(time * 2.0); }
	};

	// Keeps what Update passes to Apply, which is where the evaluated values come out.
	struct TestLight : Light
	{
		void Apply(DeviceContext &, float i, const vec4 &c) override
		{
			intensitySeen = i;
			colourSeen = c;
		}
		float intensitySeen = 0;
		vec4 colourSeen;
	};
}

TEST_F(ResourceBasesTest, LightEvaluatesItsValuesAtTheTime)
{
	TestLight light;
	light.red.value = 0.5f;
	light.green.value = 0.25f;
	// Blue has a curve, which supplies its value; the channels without one use their constant.
	// Alpha arrives as 1.
	light.blue.curve = std::make_unique<Curve>();
	light.intensity.value = 3.0f;
	DeviceContext ctx;
	light.Update(ctx, 1.5);
	EXPECT_FLOAT_EQ(light.intensitySeen, 3.0f);
	EXPECT_FLOAT_EQ(light.colourSeen.x, 0.5f);
	EXPECT_FLOAT_EQ(light.colourSeen.y, 0.25f);
	EXPECT_FLOAT_EQ(light.colourSeen.z, 3.0f);
	EXPECT_FLOAT_EQ(light.colourSeen.w, 1.0f);
}
