// Render targets through the framebuffer stack, framebuffers, viewports,
// copies and the resolve of a multisampled target, on vkd3d.
#include "D3D12DeviceFixture.h"
#include "RecordingCommandList.h"
#include "TextureRoundTrip.h"

#include "Platform/Direct3D12/Framebuffer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

namespace vanto::test
{
	using namespace crossplatform;

	// The framebuffer stack and the default targets are static and outlive a single test. This
	// fixture empties the stack on both sides of each test and sets up a host texture as the
	// target that is bound when the stack runs empty.
	class D3D12Targets : public D3D12DeviceTest
	{
	protected:
		void SetUp() override
		{
			D3D12DeviceTest::SetUp();
			BaseFramebuffer::GetFrameBufferStack().clear();
			ASSERT_TRUE(host.ensureTexture2DSizeAndFormat(&platform, 128, 128, PixelFormat::RGBA_8_UNORM, false, true));
			// The last four numbers are left, top, right and bottom: 110 - 10 and 70 - 20 give a
			// viewport of 100 by 50, smaller than the host and off its corner, so it can't be
			// mistaken for the full texture.
			BaseFramebuffer::setDefaultRenderTargets(host.AsD3D12RenderTargetView(0, 0), nullptr, 10, 20, 110, 70);
		}
		void TearDown() override
		{
			// The static pointers are dropped before the base fixture takes the device down, so
			// that nothing refers to the host's views any more.
			BaseFramebuffer::GetFrameBufferStack().clear();
			BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, 0, 0);
			D3D12DeviceTest::TearDown();
		}
		// A framebuffer of colour and depth targets made on the platform.
		void Make(dx12::Framebuffer &framebuffer, int size, int samples = 1)
		{
			framebuffer.SetWidthAndHeight(size, size, 1);
			framebuffer.SetFormat(PixelFormat::RGBA_8_UNORM);
			framebuffer.SetDepthFormat(PixelFormat::D_32_FLOAT);
			framebuffer.SetAntialiasing(samples);
			// Size, formats and sample count have to be set before this call, which makes the
			// textures from them.
			framebuffer.RestoreDeviceObjects(&platform);
		}

		dx12::Texture host{"host"};
	};

	TEST_F(D3D12Targets, AFramebufferActivatesClearsAndDeactivatesWithTheStack)
	{
		dx12::Framebuffer framebuffer("fb");
		Make(framebuffer, 8);
		RenderTargetStack &stack = BaseFramebuffer::GetFrameBufferStack();
		platform.SetCurrentSampleDesc(1, 0);

		// Cleared while inactive: activated, cleared and deactivated again.
		framebuffer.Clear(context, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f);
		EXPECT_TRUE(stack.empty());
		EXPECT_FALSE(framebuffer.IsColourActive());
		const std::vector<uint8_t> texels = ReadTexels(device, context, *framebuffer.GetTexture(), 64, 4);
		// The clear values are rounded to bytes: 0.25 * 255 = 63.75 gives 64, 0.5 gives 128, and
		// 0.75 * 255 = 191.25 gives 191.
		for (int i = 0; i < 64; ++i)
			ASSERT_EQ(std::vector<uint8_t>(texels.begin() + i * 4, texels.begin() + i * 4 + 4), (std::vector<uint8_t>{64, 128, 191, 255}))
				<< "texel " << i;
		const std::vector<uint8_t> depth = ReadTexels(device, context, *framebuffer.GetDepthTexture(), 64, 4);
		float d = 0.0f;
		// Byte 60 is where texel 15 starts, the last one of the second row of eight.
		std::memcpy(&d, depth.data() + 60, 4);
		EXPECT_EQ(d, 1.0f);

		framebuffer.Activate(context);
		EXPECT_EQ(stack.size(), 1u);
		// The stack holds the address of a member of the framebuffer, so the framebuffer must stay
		// where it is for as long as it is active.
		EXPECT_EQ(stack.top(), &framebuffer.targetsAndViewport);
		EXPECT_TRUE(framebuffer.IsColourActive());
		EXPECT_TRUE(framebuffer.IsDepthActive());
		// Unlike the clear above, this one finds the framebuffer active and must leave it so,
		// without a second entry on the stack.
		framebuffer.Clear(context, 0, 0, 0, 0, 0);
		EXPECT_EQ(stack.size(), 1u);
		EXPECT_TRUE(framebuffer.IsColourActive());
		// Giving up depth changes the entry already on the stack: its depth pointer becomes null,
		// while the colour target stays active.
		framebuffer.DeactivateDepth(context);
		EXPECT_EQ(stack.size(), 1u);
		EXPECT_FALSE(framebuffer.IsDepthActive());
		EXPECT_EQ(framebuffer.targetsAndViewport.m_dt, nullptr);
		framebuffer.Deactivate(context);
		EXPECT_TRUE(stack.empty());

		StreamCapture err(std::cerr);
		framebuffer.Deactivate(context);
		EXPECT_NE(err.str().find("Deactivate was called on an already deactivated FBO."), std::string::npos);
		framebuffer.DeactivateDepth(context);
		EXPECT_NE(err.str().find("This FBO wasn't creted with depth or depth is not active."), std::string::npos);
		EXPECT_TRUE(stack.empty());

		// A new sample count drops the textures until they are made again.
		framebuffer.SetAntialiasing(1);
		// Make had already set one sample, so asking for 1 again changes nothing and keeps the
		// textures; only the 2 that follows is a change.
		EXPECT_NE(framebuffer.GetTexture(), nullptr);
		framebuffer.SetAntialiasing(2);
		EXPECT_EQ(framebuffer.GetTexture(), nullptr);
	}

	TEST_F(D3D12Targets, DeactivatingBindsWhatLiesBelowThenTheDefaultTargets)
	{
		RecordingCommandList recording;
		context.platform_context = &recording;
		dx12::Framebuffer a("a");
		// The two targets differ in size, 16 against 4, so the right edge of the scissor rectangle
		// tells which one is bound.
		Make(a, 16);
		dx12::Texture b("b");
		ASSERT_TRUE(b.ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_16_FLOAT, false, true));

		a.Activate(context);
		// The handle is copied because the next bind replaces what the recording list holds.
		const D3D12_CPU_DESCRIPTOR_HANDLE aTarget = recording.targets.at(0);
		EXPECT_NE(recording.depthTarget, nullptr);
		EXPECT_EQ(recording.scissors.at(0).right, 16);
		b.activateRenderTarget(context);
		EXPECT_EQ(recording.scissors.at(0).right, 4);
		// The second target has no depth of its own, and the depth of the framebuffer beneath it
		// must not stay bound.
		EXPECT_EQ(recording.depthTarget, nullptr);
		b.deactivateRenderTarget(context);
		EXPECT_EQ(recording.targets.at(0).ptr, aTarget.ptr);
		EXPECT_EQ(recording.scissors.at(0).right, 16);
		a.Deactivate(context);
		ASSERT_EQ(recording.targets.size(), 1u);
		EXPECT_EQ(recording.targets[0].ptr, static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(host.AsD3D12RenderTargetView(0, 0))->ptr);
		// The default viewport (10, 20, 100, 50) and its scissor rectangle.
		const D3D12_RECT expected = {10, 20, 110, 70};
		ASSERT_EQ(recording.scissors.size(), 1u);
		EXPECT_EQ(std::memcmp(&recording.scissors[0], &expected, sizeof(expected)), 0);
		// A mip the texture does not have activates nothing.
		b.activateRenderTarget(context, 0, 3);
		EXPECT_TRUE(BaseFramebuffer::GetFrameBufferStack().empty());
		context.platform_context = device.GetCommandList();
		// The platform holds on to a command list besides the one in the context. Both must be
		// pointed back at the real list before the recording one goes out of scope.
		platform.SetD3D12Device(device.GetCommandList());
	}

	TEST_F(D3D12Targets, AMultisampledTargetResolves)
	{
		dx12::Framebuffer framebuffer("msaa");
		Make(framebuffer, 8, 4);
		ASSERT_EQ(framebuffer.GetTexture()->GetSampleCount(), 4) << "lavapipe takes 4 samples";
		platform.SetCurrentSampleDesc(1, 0);
		framebuffer.Activate(context);
		// The platform's sample description follows the bound target, 4 while this one is active
		// and back to 1 afterwards. Pipelines need it, since their sample count must match that of
		// the target they draw to.
		EXPECT_EQ(platform.GetCurrentSampleDesc().Count, 4u);
		framebuffer.ClearColour(context, 1.0f, 0.0f, 0.5f, 1.0f);
		framebuffer.Deactivate(context);
		EXPECT_EQ(platform.GetCurrentSampleDesc().Count, 1u);

		dx12::Texture resolved("resolved");
		ASSERT_TRUE(resolved.ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM));
		platform.Resolve(context, &resolved, framebuffer.GetTexture());
		// The transitions back wait for the next flush.
		EXPECT_EQ(platform.GetPendingBarrierCount(), 2);
		platform.FlushBarriers();
		const std::vector<uint8_t> texels = ReadTexels(device, context, resolved, 64, 4);
		// All four samples of a texel hold the same colour, so averaging them changes nothing, and
		// 0.5 reads back as 128.
		EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{255, 0, 128, 255}));
		EXPECT_EQ(std::vector<uint8_t>(texels.end() - 4, texels.end()), (std::vector<uint8_t>{255, 0, 128, 255}));
		// A multisampled texture is not read back.
		StreamCapture err(std::cerr);
		uint8_t out[4];
		framebuffer.GetTexture()->copyToMemory(context, out, 0, 1);
		EXPECT_NE(err.str().find("multisampled"), std::string::npos);
		platform.Resolve(context, nullptr, &resolved);
		EXPECT_NE(err.str().find("Failed to Resolve."), std::string::npos);
	}

	TEST_F(D3D12Targets, CopiesMatchingTexturesAndRefusesOthers)
	{
		dx12::Texture source("source"), same("same"), mipped("mipped");
		ASSERT_TRUE(source.ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 1, PixelFormat::RGBA_8_UNORM));
		ASSERT_TRUE(same.ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 1, PixelFormat::RGBA_8_UNORM));
		// This texture differs from the source in its mip count alone: 16, 8, 4, 2 and 1 make five
		// levels. That single difference is enough to refuse the copy.
		ASSERT_TRUE(mipped.ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 5, PixelFormat::RGBA_8_UNORM));
		std::vector<uint8_t> data(16 * 16 * 4);
		// The bytes step by 13 and wrap at 256, so byte 20 is 260 - 256 = 4. The pattern repeats
		// only after 256 bytes, which is four rows, so a row shifted by one shows up.
		for (size_t i = 0; i < data.size(); ++i)
			data[i] = uint8_t(i * 13);
		source.setTexels(context, data.data(), 0, 256);
		platform.CopyTexture(context, &same, &source);
		EXPECT_EQ(ReadTexels(device, context, same, 256, 4), data);
		EXPECT_EQ(same.GetCurrentState(), D3D12_RESOURCE_STATE_GENERIC_READ);

		StreamCapture err(std::cerr);
		// Copies are only recorded from here on, which lets the source be given a state further
		// down that no barrier has moved it to.
		RecordingCommandList recording;
		context.platform_context = &recording;
		platform.CopyTexture(context, &mipped, &source);
		EXPECT_EQ(recording.copies, 0);
		EXPECT_NE(err.str().find("Passed incompatible textures to CopyTexture()"), std::string::npos);
		EXPECT_NE(err.str().find("Src: width: 16, height: 16, depth: 1, mips: 1"), std::string::npos);
		EXPECT_NE(err.str().find("Dst: width: 16, height: 16, depth: 1, mips: 5"), std::string::npos);
		// A source already readable for copies is not moved.
		source.SetCurrentState(D3D12_RESOURCE_STATE_COPY_SOURCE);
		platform.CopyTexture(context, &same, &source);
		EXPECT_EQ(recording.copies, 1);
		// The total covers the refused copy as well, so that one recorded no barriers either.
		ASSERT_EQ(recording.barrierCalls.size(), 2u); // the destination, there and back
		EXPECT_EQ(recording.barrierCalls[0][0].Transition.pResource, same.AsD3D12Resource());
		platform.CopyTexture(context, nullptr, &source);
		EXPECT_NE(err.str().find("Passed a null texture to CopyTexture(), ignoring call."), std::string::npos);
		context.platform_context = device.GetCommandList();
		platform.SetD3D12Device(device.GetCommandList());
	}
}
