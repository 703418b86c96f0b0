// Framebuffers and render-target lists on lavapipe with validation on: colour
// and depth attachments, cubemap faces, clears and the pipelines made per
// target combination.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/EffectPass.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/Texture.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	// Makes framebuffers with four-byte texels, draws rectangles into them with the debug effect
	// and checks single texels of what comes back. Drawing is recorded between device.Begin and
	// SubmitAndWait, and pixels are read after the wait, when the device has finished writing
	// them.
	class VulkanFramebuffer : public test::DebugEffectDeviceTest
	{
	protected:
		std::unique_ptr<vulkan::Framebuffer> Make(const char *name)
		{
			// The caller owns the new framebuffer. The cast gives the tests the Vulkan class,
			// whose GetFramebufferCount they use.
			std::unique_ptr<vulkan::Framebuffer> fb(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer(name)));
			fb->SetFormat(PixelFormat::RGBA_8_UNORM); // read back as 4 bytes a texel
			fb->RestoreDeviceObjects(&platform);
			return fb;
		}

		// Draws a quad over rect (clip space) in a colour with the debug effect.
		void DrawRect(crossplatform::vec4 rect, crossplatform::vec4 colour)
		{
			// The rectangle is x, y, width and height in clip space, y starting at -1: {0, -1, 1,
			// 2} spans x from 0 to 1 and y from -1 to 1, half the target.
			auto &constants = platform.GetDebugConstantBuffer();
			constants.rect = rect;
			constants.multiplier = colour;
			DrawDebugQuad(*platform.GetDebugEffect(), constants, "untextured", "noblend");
		}

		// Takes square textures, as one size stands for both sides; the layer picks a cubemap
		// face.
		std::vector<unsigned char> Read(crossplatform::Texture *t, int size, int layer = 0)
		{
			EXPECT_EQ(t->GetWidth(), size);
			return device.ReadTexture(t, {layer});
		}

		static void ExpectPixel(const std::vector<unsigned char> &p, int size, int x, int y, std::vector<int> want, const char *where)
		{
			// Keeps the index below inside the data. A failure here leaves this helper but not the
			// test that called it.
			ASSERT_EQ(p.size(), size_t(size * size * 4));
			// Rows follow one another without padding: texel (28, 10) of a 32-wide picture starts
			// at byte (10 * 32 + 28) * 4 = 1392.
			const unsigned char *q = &p[size_t(y * size + x) * 4];
			for (int i = 0; i < 4; ++i)
				EXPECT_NEAR(q[i], want[size_t(i)], 1) << where << " channel " << i;
		}
	};
}

TEST_P(VulkanFramebuffer, ClearsColourAndDepthThenDrawsAQuadIntoTheColour)
{
	auto fb = Make("main");
	fb->SetWidthAndHeight(32, 32, 1);
	// The depth format has to be set before activation for a depth texture to exist; a framebuffer
	// without one has none.
	fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
	device.Begin();
	fb->Activate(context);
	ASSERT_NE(fb->GetDepthTexture(), nullptr);
	EXPECT_TRUE(fb->IsDepthActive());
	// The last value is the depth. A quarter is unlike the usual 0 and 1, so finding it again
	// shows that this clear wrote it.
	fb->Clear(context, 0.0f, 0.0f, 1.0f, 1.0f, 0.25f);
	DrawRect({0.0f, -1.0f, 1.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 1.0f}); // right half
	fb->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> colour = Read(fb->GetTexture(), 32);
	ExpectPixel(colour, 32, 4, 10, {0, 0, 255, 255}, "cleared left half");
	ExpectPixel(colour, 32, 28, 10, {255, 255, 0, 255}, "drawn right half");
	std::vector<unsigned char> d = device.ReadTexture(fb->GetDepthTexture(), {0, 0, true});
	ASSERT_EQ(d.size(), size_t(32 * 32 * 4));
	float stored = 0.0f;
	// Texel (5, 5) lies in the left half, which the quad does not cover, so it holds the cleared
	// depth whatever drawing does to depth.
	std::memcpy(&stored, &d[4 * (5 * 32 + 5)], 4);
	EXPECT_FLOAT_EQ(stored, 0.25f) << "the clear wrote the depth attachment";
	EXPECT_EQ(fb->GetFramebufferCount(vulkan::Framebuffer::kColour + vulkan::Framebuffer::kDepth), 1u);
}

TEST_P(VulkanFramebuffer, OneDeletedInTheFrameItDrewInLeavesTheFrameWhole)
{
	// A view removed as soon as it is drawn, as a screenshot removes its own.
	auto target = Make("target");
	target->SetWidthAndHeight(16, 16, 1);
	device.Begin();
	{
		// The inner scope destroys this framebuffer while the commands that use it are recorded
		// but not yet submitted. What those commands refer to must therefore outlive the object
		// until the device is done with them.
		auto passing = Make("passing");
		passing->SetWidthAndHeight(16, 16, 1);
		passing->Activate(context);
		DrawRect({-1.0f, -1.0f, 2.0f, 2.0f}, {1.0f, 0.0f, 0.0f, 1.0f});
		passing->Deactivate(context);
	}
	// Recording goes on in the same frame after the deletion, so the green read back shows that
	// the later commands still ran.
	target->Activate(context);
	target->Clear(context, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
	target->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());
	ExpectPixel(Read(target->GetTexture(), 16), 16, 8, 8, {0, 255, 0, 255}, "drawn after the deletion");
}

TEST_P(VulkanFramebuffer, ClearLeavesAnInactiveFramebufferInactiveAndAnActiveOneActive)
{
	auto fb = Make("toggle");
	fb->SetWidthAndHeight(8, 8, 1);
	device.Begin();
	// A clear outside Activate and Deactivate must leave nothing behind: the colour stays inactive
	// and the shared framebuffer stack empty.
	fb->Clear(context, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
	EXPECT_FALSE(fb->IsColourActive());
	EXPECT_TRUE(crossplatform::BaseFramebuffer::GetFrameBufferStack().empty());
	fb->Activate(context);
	// Green over the earlier red tells the two clears apart in the read back.
	fb->Clear(context, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
	EXPECT_TRUE(fb->IsColourActive());
	fb->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());
	ExpectPixel(Read(fb->GetTexture(), 8), 8, 3, 3, {0, 255, 0, 255}, "second clear");
	EXPECT_EQ(fb->GetDepthTexture(), nullptr) << "no depth format, no depth texture";
}

TEST_P(VulkanFramebuffer, ClearsAndDrawsIntoEachFaceOfACubemap)
{
	auto fb = Make("cube");
	fb->SetAsCubemap(16, 1, PixelFormat::RGBA_8_UNORM);
	// No two faces share a colour, so a clear that landed on the wrong face would show.
	const std::vector<int> colours[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
										 {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
	device.Begin();
	for (int face = 0; face < 6; ++face)
	{
		// The face is chosen before Activate, which takes it as the layer of the colour target, as
		// the check below confirms.
		fb->SetCubeFace(face);
		fb->Activate(context);
		EXPECT_EQ(fb->targetsAndViewport.textureTargets[0].layer, face);
		const std::vector<int> &c = colours[face];
		fb->Clear(context, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f, 1.0f);
		// The face's complement over its right half.
		DrawRect({0.0f, -1.0f, 1.0f, 2.0f}, {1.0f - c[0] / 255.0f, 1.0f - c[1] / 255.0f, 1.0f - c[2] / 255.0f, 1.0f});
		fb->Deactivate(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(fb->GetTexture()->IsCubemap());
	// One framebuffer per face is expected under both codes, so six faces give six.
	for (int code : {1, 5})
		EXPECT_EQ(fb->GetFramebufferCount(code), 6u) << "code " << code;
	for (int face = 0; face < 6; ++face)
	{
		const std::vector<int> &c = colours[face];
		std::vector<unsigned char> pixels = Read(fb->GetTexture(), 16, face);
		std::string where = "face " + std::to_string(face);
		ExpectPixel(pixels, 16, 3, 8, c, (where + " cleared").c_str());
		// Column 12 of 16 is in the right half. Face 0 was cleared to red, so its drawn half must
		// be cyan, {0, 255, 255, 255}.
		ExpectPixel(pixels, 16, 12, 8, {255 - c[0], 255 - c[1], 255 - c[2], 255}, (where + " drawn").c_str());
	}
}

TEST_P(VulkanFramebuffer, KeepsTexturesForTheSameSizeAndLeavesExternalOnesToTheCaller)
{
	auto fb = Make("sizes");
	fb->SetWidthAndHeight(8, 8, 1);
	device.Begin();
	// Activating makes the texture whose pointer is compared below; setting the size alone does
	// not.
	fb->Activate(context);
	fb->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());
	crossplatform::Texture *before = fb->GetTexture();
	fb->SetWidthAndHeight(8, 8, 1);
	EXPECT_EQ(fb->GetTexture(), before);
	fb->SetWidthAndHeight(16, 16, 1);
	// A changed size drops the old texture at once and makes no new one yet. The frame that used
	// it has already been waited for.
	EXPECT_EQ(fb->GetTexture(), nullptr);

	std::unique_ptr<crossplatform::Texture> mine(platform.CreateTexture("mine"));
	mine->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true);
	fb->SetExternalTextures(mine.get(), nullptr);
	// A new size and a new format would both make the framebuffer drop a texture of its own; one
	// handed in from outside must survive them.
	fb->SetWidthAndHeight(4, 4, 1);
	fb->SetFormat(PixelFormat::RGBA_16_FLOAT);
	EXPECT_TRUE(mine->IsValid()) << "the caller's texture survives";

	auto noColour = Make("depthOnly");
	// A zero colour format asks for no colour texture, so the buffers hold depth alone and no
	// framebuffer is made under code 1.
	noColour->SetFormat(PixelFormat(0));
	noColour->SetDepthFormat(PixelFormat::D_32_FLOAT);
	noColour->SetWidthAndHeight(8, 8, 1);
	noColour->CreateBuffers();
	EXPECT_EQ(noColour->GetTexture(), nullptr);
	noColour->InitVulkanFramebuffer(context);
	EXPECT_EQ(noColour->GetFramebufferCount(1), 0u);
}

TEST_P(VulkanFramebuffer, BindsAListOfTargetsAndMakesOnePipelinePerTargetCombination)
{
	std::unique_ptr<vulkan::Texture> a(static_cast<vulkan::Texture *>(platform.CreateTexture("a")));
	std::unique_ptr<vulkan::Texture> b(static_cast<vulkan::Texture *>(platform.CreateTexture("b")));
	a->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true);
	// The second format differs from the first on purpose: a Vulkan pipeline fits render passes
	// with matching attachment formats, so one pipeline cannot serve both targets.
	b->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_16_FLOAT, false, true);
	device.Begin();
	// Two rounds over two targets make four draws. The count of 2 below holds only if the second
	// round finds the pipelines of the first.
	for (int round = 0; round < 2; ++round)
		for (vulkan::Texture *t : {a.get(), b.get()})
		{
			crossplatform::Texture *list[1] = {t};
			platform.ActivateRenderTargets(context, 1, list, nullptr);
			DrawRect({-1.0f, -1.0f, 2.0f, 2.0f}, {0.0f, 1.0f, 0.0f, 1.0f});
			platform.DeactivateRenderTargets(context);
		}
	ASSERT_TRUE(device.SubmitAndWait());
	// Only the first texture is read, because ExpectPixel takes four bytes a texel and the 16-bit
	// float one has eight.
	ExpectPixel(Read(a.get(), 8), 8, 4, 4, {0, 255, 0, 255}, "listed target drawn");
	// This is the technique and pass DrawRect draws with, so its pipelines are the ones the loop
	// made.
	auto *pass = static_cast<vulkan::EffectPass *>(platform.GetDebugEffect()->GetTechniqueByName("untextured")->GetPass("noblend"));
	ASSERT_NE(pass, nullptr);
	EXPECT_EQ(pass->GetPipelineCount(), 2u) << "one pipeline per format, reused on the second round";
}

VANTO_DEVICE_SUITE(VulkanFramebuffer, test::kDrawing | test::Needs::VulkanObjects);
