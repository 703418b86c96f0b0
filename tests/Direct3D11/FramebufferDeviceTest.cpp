// Framebuffers of the back end on a device: activation binds their views and
// viewport and pushes their record on the framebuffer stack, deactivation
// returns to what lay beneath, and clearing reaches the layers, mips, depth
// and stencil that each case names.
#include "CapturedErrors.h"
#include "D3D11Device.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/Direct3D11/Framebuffer.h"
#include "Platform/Direct3D11/Texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;
using crossplatform::PixelFormat;

namespace
{
	// Drives framebuffers through activation, clearing and deactivation, then checks the views and
	// viewport bound on the context, the framebuffer stack and the texels copied back to the CPU.
	// The stack is one static object shared by all framebuffers, so cases compare its size with
	// the size they started from. Activations that push a record must be undone in reverse order,
	// since only the framebuffer on top can be popped. Texels are mostly read after deactivation,
	// or after a clear made with no activation at all.
	class Dx11Framebuffer : public D3D11PlatformTest
	{
	protected:
		// Size and formats are set before RestoreDeviceObjects, so that they are known when the
		// device objects are made. PixelFormat(0) for colour or depth leaves that attachment out.
		// The caller owns the result.
		std::unique_ptr<Framebuffer> Make(int w, int h, PixelFormat colour, PixelFormat depth)
		{
			std::unique_ptr<Framebuffer> fb(static_cast<Framebuffer *>(platform.CreateFramebuffer("fb")));
			fb->SetWidthAndHeight(w, h, 1);
			fb->SetFormat(colour);
			fb->SetDepthFormat(depth);
			fb->RestoreDeviceObjects(&platform);
			return fb;
		}

		// Four bytes from the start of one subresource.
		uint32_t FirstTexel(crossplatform::Texture *t, int layer, int mip, int byteOffset = 0)
		{
			// The whole texture is copied to one the CPU can map, and CopyToStaging fills the
			// description used below. A failure returns 0xdeadbeef, which equals none of the
			// colours tested.
			D3D11_TEXTURE2D_DESC d = {};
			Com<ID3D11Texture2D> staging;
			if (!CopyToStaging(static_cast<ID3D11Texture2D *>(t->AsD3D11Texture()), staging, d))
				return 0xdeadbeef;
			// Subresources are numbered mip first, then layer: with two mips, face 2 mip 1 is 1 +
			// 2 * 2 = 5.
			const UINT sub = D3D11CalcSubresource(UINT(mip), UINT(layer), d.MipLevels);
			D3D11_MAPPED_SUBRESOURCE mapped = {};
			if (FAILED(context->Map(staging, sub, D3D11_MAP_READ, 0, &mapped)))
				return 0xdeadbeef;
			uint32_t texel = 0;
			std::memcpy(&texel, static_cast<const uint8_t *>(mapped.pData) + byteOffset, 4);
			context->Unmap(staging, sub);
			return texel;
		}

		// The first colour view and the depth view bound, as addresses: the
		// references the query takes are given back at once.
		std::pair<void *, void *> BoundViews()
		{
			ID3D11RenderTargetView *view = nullptr;
			ID3D11DepthStencilView *depth = nullptr;
			context->OMGetRenderTargets(1, &view, &depth);
			const std::pair<void *, void *> bound(view, depth);
			SafeRelease(view);
			SafeRelease(depth);
			return bound;
		}
		void *BoundColour() { return BoundViews().first; }
		void *BoundDepth() { return BoundViews().second; }

		D3D11_VIEWPORT Viewport()
		{
			D3D11_VIEWPORT v = {};
			// The count goes in as the room in the array and comes out as the number of viewports
			// written.
			UINT count = 1;
			context->RSGetViewports(&count, &v);
			return v;
		}

		// A reference, not a copy, so each size or top read through it is the live one.
		crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
	};

	// The bytes in memory are R, G, B, A, read as one little-endian number, so alpha lands in the
	// top byte: blue is 00 00 ff ff, or 0xffff0000.
	constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u, kBlue = 0xffff0000u;
}

TEST_F(Dx11Framebuffer, ActivatesClearsAndDeactivatesEachKind)
{
	struct Case
	{
		const char *what;
		std::function<void()> run;
	};
	// Each case works on the fixture through f. An ASSERT that fails inside a lambda returns from
	// that lambda only, so the loop below still runs the remaining cases.
	const Case cases[] = {
		{"a colour and depth framebuffer binds both, pushes its record and pops it",
		 [&f = *this] {
			 const size_t before = f.stack.size();
			 auto fb = f.Make(32, 16, PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
			 fb->Activate(f.deviceContext);
			 ASSERT_EQ(f.stack.size(), before + 1);
			 // The stack holds a pointer to the framebuffer's own record, so a framebuffer must be
			 // deactivated before it is destroyed.
			 EXPECT_EQ(f.stack.top(), &fb->targetsAndViewport);
			 EXPECT_EQ(f.BoundColour(), fb->GetTexture()->AsD3D11RenderTargetView(-1, -1));
			 EXPECT_EQ(f.BoundDepth(), fb->GetDepthTexture()->AsD3D11DepthStencilView());
			 EXPECT_TRUE(fb->IsColourActive() && fb->IsDepthActive());
			 EXPECT_EQ(f.Viewport().Width, 32.0f);
			 EXPECT_EQ(f.Viewport().Height, 16.0f);
			 // The last number is the depth value. 0.25 is exact in a float, so it can be compared
			 // for equality below.
			 fb->Clear(f.deviceContext, 0.0f, 1.0f, 0.0f, 1.0f, 0.25f);
			 fb->Deactivate(f.deviceContext);
			 EXPECT_EQ(f.stack.size(), before);
			 EXPECT_FALSE(fb->IsColourActive() || fb->IsDepthActive());
			 EXPECT_EQ(f.FirstTexel(fb->GetTexture(), 0, 0), kGreen);
			 float depth = 0.0f;
			 const uint32_t bits = f.FirstTexel(fb->GetDepthTexture(), 0, 0);
			 std::memcpy(&depth, &bits, 4);
			 EXPECT_EQ(depth, 0.25f);
		 }},
		{"a depth-only framebuffer binds no colour target, only its depth view",
		 [&f = *this] {
			 auto fb = f.Make(16, 16, PixelFormat(0), PixelFormat::D_32_FLOAT);
			 fb->Activate(f.deviceContext);
			 EXPECT_EQ(f.BoundColour(), nullptr);
			 ASSERT_NE(fb->GetDepthTexture()->AsD3D11DepthStencilView(), nullptr);
			 EXPECT_EQ(f.BoundDepth(), fb->GetDepthTexture()->AsD3D11DepthStencilView());
			 EXPECT_TRUE(fb->IsDepthActive());
			 EXPECT_FALSE(fb->IsColourActive());
			 // The record counts colour targets only, so it says 0 although a depth view is bound.
			 EXPECT_EQ(fb->targetsAndViewport.num, 0);
			 fb->Deactivate(f.deviceContext);
		 }},
		{"a cubemap on face 2 binds face 2, mip 0, no depth; Clear reaches every mip of face 2 only",
		 [&f = *this] {
			 // Made by hand because Make sets up a flat texture. The cube has faces of 8 x 8 and
			 // two mips.
			 std::unique_ptr<Framebuffer> fb(static_cast<Framebuffer *>(f.platform.CreateFramebuffer("cube")));
			 fb->SetAsCubemap(8, 2, PixelFormat::RGBA_8_UNORM);
			 fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
			 fb->RestoreDeviceObjects(&f.platform);
			 // Face -1 means all the faces. Filling every face and mip with blue first lets the
			 // later checks tell what a clear left alone.
			 fb->SetCubeFace(-1);
			 fb->Clear(f.deviceContext, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
			 for (int face = 0; face < 6; ++face)
				 for (int mip = 0; mip < 2; ++mip)
					 EXPECT_EQ(f.FirstTexel(fb->GetTexture(), face, mip), kBlue) << "face -1 clears face " << face << " mip " << mip;
			 fb->SetCubeFace(2);
			 fb->Activate(f.deviceContext);
			 EXPECT_EQ(f.BoundColour(), fb->GetTexture()->AsD3D11RenderTargetView(2, 0));
			 // The framebuffer has a depth format, yet with one face selected only the colour view
			 // is bound.
			 EXPECT_EQ(f.BoundDepth(), nullptr);
			 fb->Clear(f.deviceContext, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
			 fb->Deactivate(f.deviceContext);
			 for (int mip = 0; mip < 2; ++mip)
			 {
				 EXPECT_EQ(f.FirstTexel(fb->GetTexture(), 2, mip), kRed) << "mip " << mip;
				 EXPECT_EQ(f.FirstTexel(fb->GetTexture(), 1, mip), kBlue) << "mip " << mip;
			 }
			 // Face 2 is still selected, but ClearColour does not go by the selection: it reaches
			 // all six faces, at mip 0 alone, where Clear took one face with all its mips.
			 fb->ClearColour(f.deviceContext, 0.0f, 1.0f, 0.0f, 1.0f);
			 for (int face = 0; face < 6; ++face)
			 {
				 EXPECT_EQ(f.FirstTexel(fb->GetTexture(), face, 0), kGreen) << "ClearColour reaches mip 0 of face " << face;
				 EXPECT_NE(f.FirstTexel(fb->GetTexture(), face, 1), kGreen) << "and no other mip";
			 }
		 }},
		// Wine's staging copies of depth-stencil textures do not bring the
		// stencil back, so the flags are seen through the depth they clear or keep.
		{"Clear flags 0 and 1 clear depth, flags 2 (stencil alone) keep it",
		 [&f = *this] {
			 auto fb = f.Make(8, 8, PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
			 const auto depth = [&] {
				 const uint32_t bits = f.FirstTexel(fb->GetDepthTexture(), 0, 0);
				 float d = -1.0f;
				 std::memcpy(&d, &bits, 4);
				 return d;
			 };
			 // The three calls build on each other: depth is set to 1, then a clear to 0 with
			 // flags 2 must leave it at 1, then the same clear with flags 0 must bring it to 0.
			 fb->Clear(f.deviceContext, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1);
			 EXPECT_EQ(depth(), 1.0f);
			 fb->Clear(f.deviceContext, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 2);
			 EXPECT_EQ(depth(), 1.0f) << "flags 2 leave depth";
			 fb->Clear(f.deviceContext, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0);
			 EXPECT_EQ(depth(), 0.0f) << "flags 0 mean depth and stencil";
		 }},
		{"ActivateViewport (0.5, 0, 0.5, 1) on 1025 x 512 rounds to whole pixels; the record keeps the whole",
		 [&f = *this] {
			 auto fb = f.Make(1025, 512, PixelFormat::RGBA_8_UNORM, PixelFormat(0));
			 // The fractions are x, y, width and height. Left and width are each 0.5 * 1025 =
			 // 512.5 and are rounded up separately to 513.
			 fb->ActivateViewport(f.deviceContext, 0.5f, 0.0f, 0.5f, 1.0f);
			 const D3D11_VIEWPORT v = f.Viewport();
			 EXPECT_EQ(v.TopLeftX, 513.0f);
			 EXPECT_EQ(v.TopLeftY, 0.0f);
			 EXPECT_EQ(v.Width, 513.0f);
			 EXPECT_EQ(v.Height, 512.0f);
			 EXPECT_EQ(fb->targetsAndViewport.viewport.w, 1025);
			 fb->Deactivate(f.deviceContext);
		 }},
		{"SetAntialiasing with the current count keeps the textures; another re-creates them on activation",
		 [&f = *this] {
			 auto fb = f.Make(16, 16, PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
			 // Kept only as an identity: the same address after SetAntialiasing(1) shows that the
			 // texture was not made again.
			 void *resource = fb->GetTexture()->AsD3D11Resource();
			 fb->SetAntialiasing(1);
			 ASSERT_NE(fb->GetTexture(), nullptr);
			 EXPECT_EQ(fb->GetTexture()->AsD3D11Resource(), resource);
			 // A new count drops the textures at once, so GetTexture is null until Activate makes
			 // them with four samples. Pointers taken from the old texture must not be used after
			 // this.
			 fb->SetAntialiasing(4);
			 EXPECT_EQ(fb->GetTexture(), nullptr);
			 fb->Activate(f.deviceContext);
			 ASSERT_NE(fb->GetTexture(), nullptr);
			 EXPECT_EQ(fb->GetTexture()->GetSampleCount(), 4);
			 EXPECT_EQ(f.BoundColour(), fb->GetTexture()->AsD3D11RenderTargetView(-1, -1));
			 fb->Deactivate(f.deviceContext);
		 }},
		{"ActivateColour binds colour alone; DeactivateDepth returns from both to colour alone",
		 [&f = *this] {
			 const size_t before = f.stack.size();
			 auto fb = f.Make(16, 8, PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
			 // A viewport as fractions of the target: a width of 0.25 on 16 pixels gives the 4
			 // checked below.
			 const float quarter[4] = {0.0f, 0.0f, 0.25f, 1.0f};
			 fb->ActivateColour(f.deviceContext, quarter);
			 EXPECT_EQ(f.BoundDepth(), nullptr);
			 EXPECT_EQ(f.Viewport().Width, 4.0f);
			 fb->Deactivate(f.deviceContext);
			 fb->Activate(f.deviceContext);
			 // Only the depth view goes; the record stays on the stack, so the framebuffer still
			 // needs its own Deactivate.
			 fb->DeactivateDepth(f.deviceContext);
			 EXPECT_EQ(f.stack.size(), before + 1);
			 EXPECT_EQ(f.BoundColour(), fb->GetTexture()->AsD3D11RenderTargetView(-1, -1));
			 EXPECT_EQ(f.BoundDepth(), nullptr);
			 EXPECT_FALSE(fb->IsDepthActive());
			 fb->Deactivate(f.deviceContext);
			 EXPECT_EQ(f.stack.size(), before);
		 }},
		{"ActivateDepth binds colour and depth without taking part in the stack",
		 [&f = *this] {
			 const size_t before = f.stack.size();
			 auto fb = f.Make(16, 8, PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
			 // Nothing is pushed here, so the case has no Deactivate to match. IsColourActive
			 // stays false, as it does not follow this call.
			 fb->ActivateDepth(f.deviceContext);
			 EXPECT_EQ(f.stack.size(), before);
			 EXPECT_EQ(f.BoundDepth(), fb->GetDepthTexture()->AsD3D11DepthStencilView());
			 EXPECT_TRUE(fb->IsDepthActive());
			 EXPECT_FALSE(fb->IsColourActive());
		 }},
		{"nested framebuffers return to the outer one; deactivating the outer while the inner is on top pops nothing",
		 [&f = *this] {
			 const size_t before = f.stack.size();
			 auto outer = f.Make(16, 16, PixelFormat::RGBA_8_UNORM, PixelFormat(0));
			 auto inner = f.Make(8, 8, PixelFormat::RGBA_8_UNORM, PixelFormat(0));
			 outer->Activate(f.deviceContext);
			 inner->Activate(f.deviceContext);
			 {
				 // The capture ends with this block, so it holds the message of the refused call
				 // and none from the proper deactivations that follow.
				 CapturedErrors errors;
				 outer->Deactivate(f.deviceContext);
				 EXPECT_NE(errors.Text().find("is not the active one"), std::string::npos);
			 }
			 EXPECT_EQ(f.stack.size(), before + 2);
			 // Popping the inner record binds what lies beneath it, so the outer framebuffer's
			 // view is back without another Activate.
			 inner->Deactivate(f.deviceContext);
			 EXPECT_EQ(f.BoundColour(), outer->GetTexture()->AsD3D11RenderTargetView(-1, -1));
			 outer->Deactivate(f.deviceContext);
			 EXPECT_EQ(f.stack.size(), before);
		 }},
		{"a framebuffer with no size has no textures: Activate says so and binds and pushes nothing",
		 [&f = *this] {
			 const size_t before = f.stack.size();
			 // SetWidthAndHeight is left out on purpose. The failed Activate pushes no record, so
			 // it must not be paired with a Deactivate.
			 std::unique_ptr<Framebuffer> fb(static_cast<Framebuffer *>(f.platform.CreateFramebuffer("empty")));
			 fb->SetFormat(PixelFormat(0));
			 fb->RestoreDeviceObjects(&f.platform);
			 CapturedErrors errors;
			 fb->Activate(f.deviceContext);
			 EXPECT_NE(errors.Text().find("No valid textures in framebuffer."), std::string::npos);
			 EXPECT_EQ(f.stack.size(), before);
			 EXPECT_FALSE(fb->IsColourActive() || fb->IsDepthActive());
		 }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		c.run();
		// Whatever a case did, the stack must be left empty or with a usable record on top, since
		// the next case starts from it.
		EXPECT_TRUE(stack.size() == 0 || stack.top() != nullptr);
	}
}

TEST_F(Dx11Framebuffer, DeactivateWithGenerateMipsFillsTheLowerMips)
{
	if (const char *config = std::getenv("WINE_D3D_CONFIG"); config && std::string(config).find("renderer=gl") != std::string::npos)
		GTEST_SKIP() << "Wine's OpenGL renderer makes no mips of a cubemap (its Vulkan renderer does)";
	std::unique_ptr<Framebuffer> fb(static_cast<Framebuffer *>(platform.CreateFramebuffer("mips")));
	// Faces of 8 x 8 with two mips, so mip 1, at 4 x 4, is the only level there is to generate.
	fb->SetAsCubemap(8, 2, PixelFormat::RGBA_8_UNORM);
	fb->SetDepthFormat(PixelFormat(0));
	fb->RestoreDeviceObjects(&platform);
	fb->SetGenerateMips(true);
	fb->SetCubeFace(-1);
	// Makes mip 1 of each face blue, so red found there later can only have come from mip
	// generation.
	fb->Clear(deviceContext, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
	fb->SetCubeFace(3);
	fb->Activate(deviceContext);
	// ClearColour turns mip 0 of every face red, not just that of face 3, and leaves mip 1 blue.
	// Deactivate then fills mip 1 from it, which is why all six faces are expected to be red.
	fb->ClearColour(deviceContext, 1.0f, 0.0f, 0.0f, 1.0f);
	fb->Deactivate(deviceContext);
	for (int face = 0; face < 6; ++face)
		EXPECT_EQ(FirstTexel(fb->GetTexture(), face, 1), kRed) << face;
}
