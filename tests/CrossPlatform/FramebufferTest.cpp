/*
 * Checks how a framebuffer creates, resizes and borrows its textures, and how render targets are
 * stacked. Size and formats are set first, then RestoreDeviceObjects or CreateBuffers makes the
 * textures. Activate puts a framebuffer's targets on a stack shared through BaseFramebuffer, and
 * Deactivate takes them off again. While the stack is empty, the default targets set by the host
 * are the current ones and supply the viewport.
 */
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// The target stack and the defaults belong to BaseFramebuffer, not to one object, so they
	// could outlive a test; the base class is there for that shared state.
	struct FramebufferTest : FreshFramebufferState
	{
		FramebufferTest() { ctx.renderPlatform = &platform; }
		RecordingRenderPlatform platform;
		DeviceContext ctx;
	};
}

TEST_F(FramebufferTest, ConstructionDefaults)
{
	RecordingFramebuffer fb("name");
	EXPECT_EQ(fb.width, 0);
	EXPECT_EQ(fb.numAntialiasingSamples, 1);
	EXPECT_EQ(fb.clearColour, vec4(0, 0, 0, 1));
	EXPECT_EQ(fb.currentFace, -1);
	EXPECT_EQ(int(fb.colourFormat), 1);
	EXPECT_EQ(int(fb.depthFormat), 0);
	EXPECT_EQ(fb.name, "name");
	// There is neither a size nor a platform yet, so there are no textures to make it valid.
	EXPECT_FALSE(fb.IsValid());
}

TEST_F(FramebufferTest, ZeroSizeCreatesNothingAndAMissingPlatformIsReported)
{
	StreamCapture err(std::cerr);
	RecordingFramebuffer fb;
	// A size of 0 by 0 ends the call before the platform matters; with 8 by 8 the missing platform
	// is reported.
	EXPECT_FALSE(fb.CreateBuffers());
	fb.SetWidthAndHeight(8, 8, 1);
	EXPECT_FALSE(fb.CreateBuffers());
	EXPECT_NE(err.str().find("renderPlatform should not be NULL here"), std::string::npos);
	EXPECT_FALSE(fb.RestoreDeviceObjects(nullptr));
	EXPECT_FALSE(fb.IsValid());
}

TEST_F(FramebufferTest, RestoreCreatesAndSizesTheTextures)
{
	RecordingFramebuffer fb("X");
	fb.SetWidthAndHeight(64, 32, 1);
	fb.SetDepthFormat(PixelFormat(37));
	EXPECT_TRUE(fb.RestoreDeviceObjects(&platform));
	auto *colour = static_cast<RecordingTexture *>(fb.GetTexture());
	auto *depth = static_cast<RecordingTexture *>(fb.GetDepthTexture());
	ASSERT_NE(colour, nullptr);
	ASSERT_NE(depth, nullptr);
	EXPECT_EQ(colour->GetName(), "BaseFramebufferColour");
	EXPECT_TRUE(colour->IsValid());
	EXPECT_EQ(colour->GetWidth(), 64);
	EXPECT_TRUE(colour->renderTarget);
	EXPECT_TRUE(depth->depthStencil);
	EXPECT_EQ(int(depth->GetFormat()), 37);

	// Same size again leaves the textures alone; a new size invalidates them.
	fb.SetWidthAndHeight(64, 32, 1);
	EXPECT_TRUE(colour->IsValid());
	// The old texture object is kept but no longer valid. CreateBuffers sizes it again, so the
	// pointer taken above is still good and shows the width of 128.
	fb.SetWidthAndHeight(128, 32, 1);
	EXPECT_FALSE(colour->IsValid());
	EXPECT_TRUE(fb.CreateBuffers());
	EXPECT_EQ(colour->GetWidth(), 128);
}

TEST_F(FramebufferTest, CubemapAndCubeFace)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	RecordingFramebuffer fb;
	fb.SetCubeFace(2);
	// Choosing a face while another is still chosen enters the debugger, but the new face is taken
	// all the same.
	fb.SetCubeFace(3);
	EXPECT_EQ(debugger.breaks(), 1);
	EXPECT_EQ(fb.currentFace, 3);
	// A cubemap is given one size, which becomes both width and height.
	fb.SetAsCubemap(256, 1, PixelFormat(4));
	EXPECT_EQ(fb.width, 256);
	EXPECT_EQ(fb.height, 256);
	EXPECT_EQ(fb.mips, 1);
	EXPECT_EQ(int(fb.colourFormat), 4);
	EXPECT_TRUE(fb.isCubemap);
	fb.RestoreDeviceObjects(&platform);
	EXPECT_TRUE(fb.GetTexture()->IsCubemap());
}

TEST_F(FramebufferTest, ExternalTexturesAreBorrowed)
{
	RecordingTexture colour, depth;
	static_cast<Texture &>(colour).ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 1, PixelFormat(1), false, true, true);
	{
		// The inner block destroys the framebuffer before the check on colour, which must still be
		// valid then.
		RecordingFramebuffer fb;
		fb.SetExternalTextures(&colour, &depth);
		EXPECT_EQ(fb.width, 16);
		EXPECT_TRUE(fb.isCubemap); // depth 6
		EXPECT_TRUE(fb.externalColour && fb.externalDepth);
		fb.SetExternalTextures(&colour, &depth); // unchanged: nothing happens
		// Restoring must keep the borrowed textures and not create its own in their place.
		fb.RestoreDeviceObjects(&platform);
		EXPECT_EQ(fb.GetTexture(), &colour);
		EXPECT_EQ(fb.GetDepthTexture(), &depth);
	}
	EXPECT_TRUE(colour.IsValid()); // not deleted with the framebuffer
}

TEST_F(FramebufferTest, DefaultTargetsFromTheHost)
{
	RecordingTexture hostColour;
	hostColour.pixelFormat = PixelFormat(12);
	Texture *list[] = {&hostColour};
	// Only the address is compared, so any object can stand for the host's view.
	int view = 0;
	// The host gives corners, not a size: 110 - 10 = 100 wide and 220 - 20 = 200 high. The format
	// is taken from the texture in the list.
	BaseFramebuffer::setDefaultRenderTargets(&view, nullptr, 10, 20, 110, 220, list, 1, nullptr);
	const TargetsAndViewport &d = BaseFramebuffer::GetDefaultRenderTargets();
	EXPECT_EQ(d.num, 1);
	EXPECT_EQ(d.m_rt[0], &view);
	EXPECT_EQ(d.textureTargets[0].texture, &hostColour);
	EXPECT_EQ(int(d.rtFormats[0]), 12);
	EXPECT_EQ(d.viewport.x, 10);
	EXPECT_EQ(d.viewport.y, 20);
	EXPECT_EQ(d.viewport.w, 100);
	EXPECT_EQ(d.viewport.h, 200);
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 100);
}

TEST_F(FramebufferTest, StackPushesAndPopsBackToTheDefaults)
{
	BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, 640, 360);
	RecordingFramebuffer a, b;
	a.SetWidthAndHeight(32, 32, 1);
	b.SetWidthAndHeight(8, 4, 1);
	a.RestoreDeviceObjects(&platform);
	b.RestoreDeviceObjects(&platform);
	a.Activate(ctx);
	// Compares addresses: the current targets are the framebuffer's own record, not a copy, so it
	// has to live while it is active.
	EXPECT_EQ(&BaseFramebuffer::GetCurrentTargets(), &a.targetsAndViewport);
	b.Activate(ctx);
	EXPECT_EQ(platform.GetViewport(ctx, 0).h, 4);
	EXPECT_EQ(BaseFramebuffer::GetFrameBufferStack().size(), 2u);
	// Framebuffers are deactivated in the reverse order. The viewport height goes from 4 back to
	// 32, and then the default width of 640 applies.
	b.Deactivate(ctx);
	EXPECT_EQ(platform.GetViewport(ctx, 0).h, 32);
	a.Deactivate(ctx);
	EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().empty());
	EXPECT_EQ(&BaseFramebuffer::GetCurrentTargets(), &BaseFramebuffer::GetDefaultRenderTargets());
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 640);
}

TEST_F(FramebufferTest, TemporaryRecordsAreDeletedAndAnEmptyPopIsReported)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	RecordingTexture target;
	static_cast<Texture &>(target).ensureTexture2DSizeAndFormat(&platform, 20, 10, PixelFormat(1), false, true);
	Texture *targets[] = {&target};
	// No framebuffer object owns these targets, so the platform makes a record marked temporary,
	// and taking it off the stack must also free it.
	platform.ActivateRenderTargets(ctx, 1, targets, nullptr);
	ASSERT_NE(BaseFramebuffer::GetFrameBufferStack().top(), nullptr);
	EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().top()->temporary);
	platform.DeactivateRenderTargets(ctx); // deletes the record (the sanitizer build checks)
	EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().empty());

	// Popping an empty stack twice prints a report but enters the debugger only once.
	platform.PopRenderTargets(ctx);
	platform.PopRenderTargets(ctx);
	EXPECT_NE(err.str().find("Popping render targets from an empty stack"), std::string::npos);
	EXPECT_EQ(debugger.breaks(), 1);
	// A null push is ignored, so the top of a non-empty stack is not null.
	BaseFramebuffer::GetFrameBufferStack().push(nullptr);
	EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().empty());
}
