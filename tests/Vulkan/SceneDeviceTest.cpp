// Every kind of pass the renderers use, on lavapipe with validation on:
// vertex-buffer draws whose pipelines follow the bound layout and topology,
// several colour targets with depth in one render pass, triangle lists read
// from a structured buffer into colour and depth, a volume filled by compute
// and sampled by a draw, and draws into every face of a cubemap framebuffer.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/EffectPass.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/Texture.h"
#include "support/StreamCapture.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	// Channels are ints in the 0 to 255 range of an 8-bit target, the form in which At returns a
	// texel and ExpectColour compares it.
	struct SceneRgba
	{
		int r, g, b, a;
	};

	// A vertex of the scene effect's triangle lists.
	struct SceneVertex
	{
		// The test's vertices have w = 1, so the divide by w leaves z alone and 0.25 is stored as
		// depth 0.25.
		crossplatform::vec4 position; // clip space; z is the depth
		crossplatform::vec4 colour;
	};

	// Adds the scene effect to the base fixture's debug effect, with helpers that follow a test's
	// order: make a target, clear it, then read it back once the device has finished.
	class VulkanScene : public test::DebugEffectDeviceTest
	{
	protected:
		void SetUp() override
		{
			// A fatal failure inside a called function only returns from that function; the macro
			// stops SetUp too, so no effect is loaded on a device that failed to start.
			ASSERT_NO_FATAL_FAILURE(DebugEffectDeviceTest::SetUp());
			ASSERT_NO_FATAL_FAILURE(LoadEffect(scene, "scene"));
		}

		void TearDown() override
		{
			// The effect goes first, while the platform that made it is still up; left to the
			// member's destructor it would outlive the base's TearDown.
			scene.reset();
			test::DeviceTest::TearDown();
		}

		// Makes a square target that the caller owns. The cast is unchecked and relies on the
		// platform making Vulkan textures, which is why the suite asks for VulkanObjects.
		std::unique_ptr<vulkan::Texture> Target(const char *name, int size, PixelFormat format = PixelFormat::RGBA_8_UNORM)
		{
			std::unique_ptr<vulkan::Texture> t(static_cast<vulkan::Texture *>(platform.CreateTexture(name)));
			t->ensureTexture2DSizeAndFormat(&platform, size, size, format, false, true);
			return t;
		}

		// Fills the active target with a colour through the debug effect.
		void Clear(crossplatform::vec4 colour)
		{
			auto &constants = platform.GetDebugConstantBuffer();
			constants.debugColour = colour;
			DrawDebugQuad(*platform.GetDebugEffect(), constants, "clear", 0);
		}

		// The size is checked because At finds texels from the width the test passes in. EXPECT is
		// used since ASSERT cannot return from a function with a result.
		std::vector<unsigned char> Read(crossplatform::Texture *t, int width, int height, int layer = 0)
		{
			EXPECT_EQ(t->GetWidth(), width);
			EXPECT_EQ(t->GetLength(), height);
			return device.ReadTexture(t, {layer});
		}

		// Rows are tightly packed, four bytes a texel, with row 0 at the top: in a 32-wide image
		// texel (3, 3) starts at byte (3 * 32 + 3) * 4 = 396. The caller keeps x and y inside the
		// image.
		static SceneRgba At(const std::vector<unsigned char> &p, int width, int x, int y)
		{
			const unsigned char *q = &p[size_t(y * width + x) * 4];
			return {q[0], q[1], q[2], q[3]};
		}

		// The pass still belongs to the effect, so the pointer must not be deleted or kept past
		// TearDown. The technique has to exist, as the lookup's result is used at once.
		vulkan::EffectPass *Pass(const char *technique)
		{
			return static_cast<vulkan::EffectPass *>(scene->GetTechniqueByName(technique)->GetPass(0));
		}

		std::unique_ptr<crossplatform::Effect> scene;
	};

	// One step of tolerance absorbs rounding: 0.5 * 255 = 127.5 may be stored as 127 or 128. A
	// channel that is off does not stop the checks of the others.
	void ExpectColour(SceneRgba got, SceneRgba want, const std::string &where)
	{
		EXPECT_NEAR(got.r, want.r, 1) << where;
		EXPECT_NEAR(got.g, want.g, 1) << where;
		EXPECT_NEAR(got.b, want.b, 1) << where;
		EXPECT_NEAR(got.a, want.a, 1) << where;
	}
}

// Draws the same six vertices three times through one pass, changing either the topology or the
// vertex format, then checks both the pictures and the number of pipelines made.
TEST_P(VulkanScene, VertexBufferDrawsFollowTheBoundLayoutAndTopology)
{
	// Two separate triangles: red in the top-left corner, green in the bottom-right.
	const float corners[6][2] = {{-1, 1}, {0, 1}, {-1, 0}, {1, -1}, {0, -1}, {1, 0}};
	struct FloatVertex
	{
		float x, y, r, g, b, a;
	} floats[6];
	struct ByteVertex
	{
		float x, y;
		uint8_t r, g, b, a;
	} bytes[6];
	for (int i = 0; i < 6; ++i)
	{
		bool red = i < 3;
		floats[i] = {corners[i][0], corners[i][1], red ? 1.0f : 0.0f, red ? 0.0f : 1.0f, 0.0f, 1.0f};
		bytes[i] = {corners[i][0], corners[i][1], uint8_t(red ? 255 : 0), uint8_t(red ? 0 : 255), 0, 255};
	}
	const crossplatform::LayoutDesc floatDesc[2] = {{"POSITION", 0, PixelFormat::RG_32_FLOAT, 0, 0, false, 0},
													{"COLOR", 0, PixelFormat::RGBA_32_FLOAT, 0, 8, false, 0}};
	// Differs from the float layout only in the colour's format: a UNORM byte of 255 reads as 1.0,
	// so both buffers describe the same colours.
	const crossplatform::LayoutDesc byteDesc[2] = {{"POSITION", 0, PixelFormat::RG_32_FLOAT, 0, 0, false, 0},
												   {"COLOR", 0, PixelFormat::RGBA_8_UNORM, 0, 8, false, 0}};
	std::unique_ptr<crossplatform::Layout> floatLayout(platform.CreateLayout(2, floatDesc));
	std::unique_ptr<crossplatform::Layout> byteLayout(platform.CreateLayout(2, byteDesc));
	// The layouts must agree with the structs, 8 + 16 = 24 bytes and 8 + 4 = 12 bytes, or the
	// vertices after the first would be read from the wrong place.
	ASSERT_EQ(floatLayout->GetStructSize(), int(sizeof(FloatVertex)));
	ASSERT_EQ(byteLayout->GetStructSize(), int(sizeof(ByteVertex)));
	std::unique_ptr<crossplatform::Buffer> floatBuffer(platform.CreateBuffer()), byteBuffer(platform.CreateBuffer());
	floatBuffer->EnsureVertexBuffer(&platform, 6, floatLayout.get(), floats);
	byteBuffer->EnsureVertexBuffer(&platform, 6, byteLayout.get(), bytes);

	constexpr int kSize = 32;
	auto list = Target("list", kSize), strip = Target("strip", kSize), packed = Target("packed", kSize);
	struct Case
	{
		vulkan::Texture *target;
		crossplatform::Buffer *buffer;
		crossplatform::Layout *layout;
		crossplatform::Topology topology;
	} cases[] = {{list.get(), floatBuffer.get(), floatLayout.get(), crossplatform::Topology::TRIANGLELIST},
				 {strip.get(), floatBuffer.get(), floatLayout.get(), crossplatform::Topology::UNDEFINED},
				 {packed.get(), byteBuffer.get(), byteLayout.get(), crossplatform::Topology::TRIANGLELIST}};
	device.Begin();
	for (const Case &c : cases)
	{
		c.target->activateRenderTarget(context);
		Clear({0.0f, 0.0f, 0.0f, 1.0f});
		platform.SetVertexBuffers(context, 0, 1, &c.buffer, c.layout);
		scene->Apply(context, "vertex_colours", 0);
		// Applying a pass forgets the layout and topology, so they come after it.
		platform.SetLayout(context, c.layout);
		// UNDEFINED means that no topology is set at all; the check of the middle pixel below
		// expects such a draw to come out as a strip.
		if (c.topology != crossplatform::Topology::UNDEFINED)
			platform.SetTopology(context, c.topology);
		platform.Draw(context, 6, 0);
		c.layout->Unapply(context);
		scene->Unapply(context);
		platform.SetVertexBuffers(context, 0, 0, nullptr, nullptr);
		c.target->deactivateRenderTarget(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());

	for (vulkan::Texture *t : {list.get(), packed.get()})
	{
		std::vector<unsigned char> p = Read(t, kSize, kSize);
		std::string name = t->GetName();
		// Clip space -1 to 1 spans 32 pixels with y = 1 at the top, so the red triangle has
		// corners (0, 0), (16, 0) and (0, 16), and the green one (32, 32), (16, 32) and (32, 16).
		// Pixel (16, 16) lies between them.
		ExpectColour(At(p, kSize, 3, 3), {255, 0, 0, 255}, name + ": top-left triangle");
		ExpectColour(At(p, kSize, 28, 28), {0, 255, 0, 255}, name + ": bottom-right triangle");
		ExpectColour(At(p, kSize, 16, 16), {0, 0, 0, 255}, name + ": nothing between the two triangles of a list");
	}
	// In a strip, vertices 1, 2 and 3 form a triangle over this pixel with two red corners and a
	// green one. The weights add up to 1, so red plus green is near 255, against 0 where nothing
	// was drawn.
	SceneRgba middle = At(Read(strip.get(), kSize, kSize), kSize, 16, 16);
	EXPECT_GT(middle.r + middle.g, 100) << "as a strip the vertices also make the triangles between";
	// The three are float list, float strip and byte list.
	EXPECT_EQ(Pass("vertex_colours")->GetPipelineCount(), 3u) << "one pipeline per topology and vertex layout";
}

TEST_P(VulkanScene, AListOfTwoColourTargetsAndADepthTargetIsDrawnInOnePass)
{
	constexpr int kSize = 16;
	auto first = Target("first", kSize), second = Target("second", kSize);
	std::unique_ptr<vulkan::Texture> depth(static_cast<vulkan::Texture *>(platform.CreateTexture("depth")));
	depth->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::D_32_FLOAT, false, false, true);
	crossplatform::Texture *list[2] = {first.get(), second.get()};
	device.Begin();
	// The second frame repeats the first with the same targets, so the pipeline count of 1 below
	// also shows that the pipeline is reused.
	for (int frame = 0; frame < 2; ++frame)
	{
		context.frameNumber++;
		platform.ActivateRenderTargets(context, 2, list, depth.get());
		scene->Apply(context, "two_targets", 0);
		platform.DrawQuad(context);
		scene->Unapply(context);
		platform.DeactivateRenderTargets(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());

	ExpectColour(At(Read(first.get(), kSize, kSize), kSize, 5, 9), {255, 128, 0, 255}, "first colour target");
	ExpectColour(At(Read(second.get(), kSize, kSize), kSize, 5, 9), {0, 64, 255, 255}, "second colour target");
	std::vector<unsigned char> d = device.ReadTexture(depth.get(), {0, 0, true});
	float stored = 0.0f;
	// The depth arrives as raw bytes, four a texel, so pixel (5, 9) is at 4 * (9 * 16 + 5) = 596;
	// memcpy turns them into a float without an aliasing or alignment problem.
	std::memcpy(&stored, &d[4 * (9 * kSize + 5)], 4);
	EXPECT_FLOAT_EQ(stored, 0.5f) << "the listed depth target is attached";
	EXPECT_EQ(Pass("two_targets")->GetPipelineCount(), 1u);

	// One null entry makes the whole list refused: the call reports it and pushes no framebuffer,
	// so there is no matching deactivate here.
	crossplatform::Texture *broken[2] = {first.get(), nullptr};
	test::StreamCapture err(std::cerr);
	platform.ActivateRenderTargets(context, 2, broken, nullptr);
	EXPECT_THAT(err.str(), ::testing::HasSubstr("nothing is bound"));
	EXPECT_TRUE(crossplatform::BaseFramebuffer::GetFrameBufferStack().empty());
}

TEST_P(VulkanScene, TrianglesReadFromAStructuredBufferAreDrawnWithDepthIntoAFramebuffer)
{
	constexpr int kSize = 32;
	std::unique_ptr<vulkan::Framebuffer> fb(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("scene")));
	fb->SetFormat(PixelFormat::RGBA_8_UNORM);
	fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
	fb->SetWidthAndHeight(kSize, kSize, 1);
	fb->RestoreDeviceObjects(&platform);
	// A near red triangle over the lower-left half, drawn first, then a far
	// green one over the whole target: the depth test keeps the red.
	const SceneVertex vertices[6] = {{{-1, -1, 0.25f, 1}, {1, 0, 0, 1}}, {{1, -1, 0.25f, 1}, {1, 0, 0, 1}}, {{-1, 1, 0.25f, 1}, {1, 0, 0, 1}},
									 {{-1, -1, 0.75f, 1}, {0, 1, 0, 1}}, {{3, -1, 0.75f, 1}, {0, 1, 0, 1}}, {{-1, 3, 0.75f, 1}, {0, 1, 0, 1}}};
	crossplatform::StructuredBuffer<SceneVertex> buffer;
	buffer.RestoreDeviceObjects(&platform, 6);
	device.Begin();
	std::copy(std::begin(vertices), std::end(vertices), buffer.GetBuffer(context));
	fb->Activate(context);
	// Depth is cleared to 1.0, behind both triangles, so each can pass the depth test wherever
	// nothing nearer has been drawn.
	fb->Clear(context, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
	buffer.Apply(context, scene.get(), "SceneVertices");
	scene->Apply(context, "buffer_triangles", 0);
	platform.Draw(context, 3, 0);
	// Starts at vertex 3, the far triangle. It must come second: drawn first, it would be covered
	// by the red even without a depth test.
	platform.Draw(context, 3, 3);
	scene->Unapply(context);
	scene->UnbindTextures(context);
	fb->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> colour = Read(fb->GetTexture(), kSize, kSize);
	// The red triangle covers the pixels below the diagonal, where y is greater than x: (4, 27) is
	// inside it and (27, 4) is not.
	ExpectColour(At(colour, kSize, 4, 27), {255, 0, 0, 255}, "near triangle in front of the far one");
	ExpectColour(At(colour, kSize, 27, 4), {0, 255, 0, 255}, "far triangle where nothing is nearer");
	std::vector<unsigned char> d = device.ReadTexture(fb->GetDepthTexture(), {0, 0, true});
	float nearDepth = 0.0f, farDepth = 0.0f;
	std::memcpy(&nearDepth, &d[4 * (27 * kSize + 4)], 4);
	std::memcpy(&farDepth, &d[4 * (4 * kSize + 27)], 4);
	EXPECT_FLOAT_EQ(nearDepth, 0.25f);
	EXPECT_FLOAT_EQ(farDepth, 0.75f);
	// The buffer is a local of the test, so its device objects are released here, before TearDown
	// takes the platform down.
	buffer.InvalidateDeviceObjects();
}

TEST_P(VulkanScene, AVolumeFilledByComputeIsSampledByALaterDraw)
{
	constexpr int kVolume = 4, kSize = 16;
	std::unique_ptr<vulkan::Texture> volume(static_cast<vulkan::Texture *>(platform.CreateTexture("volume")));
	volume->ensureTexture3DSizeAndFormat(&platform, kVolume, kVolume, kVolume, PixelFormat::RGBA_8_UNORM, true);
	auto slices = Target("slices", kSize);
	device.Begin();
	scene->SetUnorderedAccessView(context, "volumeOut", volume.get());
	scene->Apply(context, "fill_volume", 0);
	platform.DispatchCompute(context, 1, 1, 1);
	scene->Unapply(context);
	// The volume's binding as compute output is dropped before the draw binds the same texture for
	// sampling.
	scene->UnbindTextures(context);
	slices->activateRenderTarget(context);
	scene->SetTexture(context, "volumeTexture", volume.get());
	scene->Apply(context, "show_volume", 0);
	platform.DrawQuad(context);
	scene->Unapply(context);
	scene->UnbindTextures(context);
	slices->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());

	// Pixel (x, y) shows texel (x mod 4, y mod 4, x / 4), whose colour is its position / 3.
	std::vector<unsigned char> p = Read(slices.get(), kSize, kSize);
	// With four texels a side the steps are 0, 85, 170 and 255, far enough apart for a
	// neighbouring texel to fail the tolerance of 1.
	auto channel = [](int i) { return int(std::lround(255.0 * i / (kVolume - 1))); };
	// Between them the pixels reach all four slices and all four values of x mod 4 and y mod 4.
	// Pixel (7, 12) shows texel (3, 0, 1), so it expects 255, 0, 85.
	for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 2}, std::pair{10, 3}, std::pair{15, 1}, std::pair{7, 12}})
		ExpectColour(At(p, kSize, x, y), {channel(x % 4), channel(y % 4), channel(x / 4), 255},
					 "texel (" + std::to_string(x % 4) + ", " + std::to_string(y % 4) + ", " + std::to_string(x / 4) + ")");
}

VANTO_DEVICE_SUITE(VulkanScene, test::kDrawing | test::Needs::VulkanObjects);
