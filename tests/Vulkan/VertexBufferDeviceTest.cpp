// Vertex-buffer refills on lavapipe with validation on: a refill never
// overwrites staging data whose copy an earlier draw of this frame, or of the
// two frames before, still has to make.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/Texture.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	struct Vertex
	{
		float x, y, r, g, b, a;
	};

	class VulkanVertexBuffers : public test::DeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(test::DeviceTest::SetUp());
			ASSERT_NO_FATAL_FAILURE(LoadEffect(scene, "scene"));
			layout.reset(platform.CreateLayout(2, desc));
			buffer.reset(static_cast<vulkan::Buffer *>(platform.CreateBuffer()));
			Vertex red[3];
			Fill(red, 1.0f, 0.0f, 0.0f);
			buffer->EnsureVertexBuffer(&platform, 3, layout.get(), red);
		}

		void TearDown() override
		{
			buffer.reset();
			layout.reset();
			scene.reset();
			test::DeviceTest::TearDown();
		}

		// One triangle over the whole target in a single colour.
		static void Fill(Vertex *v, float r, float g, float b)
		{
			const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
			for (int i = 0; i < 3; ++i)
				v[i] = {corners[i][0], corners[i][1], r, g, b, 1.0f};
		}

		void Refill(float r, float g, float b)
		{
			auto *v = static_cast<Vertex *>(buffer->Map(context));
			ASSERT_NE(v, nullptr);
			Fill(v, r, g, b);
			buffer->Unmap(context);
		}

		std::unique_ptr<vulkan::Texture> Target(const std::string &name)
		{
			std::unique_ptr<vulkan::Texture> t(static_cast<vulkan::Texture *>(platform.CreateTexture(name.c_str())));
			t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_8_UNORM, false, true);
			return t;
		}

		void DrawInto(vulkan::Texture &target)
		{
			target.activateRenderTarget(context);
			crossplatform::Buffer *b = buffer.get();
			platform.SetVertexBuffers(context, 0, 1, &b, layout.get());
			scene->Apply(context, "vertex_colours", 0);
			platform.SetLayout(context, layout.get());
			platform.Draw(context, 3, 0);
			layout->Unapply(context);
			scene->Unapply(context);
			platform.SetVertexBuffers(context, 0, 0, nullptr, nullptr);
			target.deactivateRenderTarget(context);
		}

		std::vector<int> Colour(vulkan::Texture &t)
		{
			std::vector<unsigned char> p = device.ReadTexture(&t);
			return {p[0], p[1], p[2]};
		}

		const crossplatform::LayoutDesc desc[2] = {{"POSITION", 0, PixelFormat::RG_32_FLOAT, 0, 0, false, 0},
												   {"COLOR", 0, PixelFormat::RGBA_32_FLOAT, 0, 8, false, 0}};
		std::unique_ptr<crossplatform::Effect> scene;
		std::unique_ptr<crossplatform::Layout> layout;
		std::unique_ptr<vulkan::Buffer> buffer;
	};
}

TEST_P(VulkanVertexBuffers, RefillsWithinAFrameAndAcrossFramesKeepEachDrawsVertices)
{
	// Three draws in one frame, refilled between them: each draw sees its own fill.
	std::unique_ptr<vulkan::Texture> a = Target("a"), b = Target("b"), c = Target("c");
	context.frameNumber = 1;
	device.Begin();
	DrawInto(*a);
	Refill(0.0f, 1.0f, 0.0f);
	DrawInto(*b);
	Refill(0.0f, 0.0f, 1.0f);
	DrawInto(*c);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_EQ(Colour(*a), (std::vector<int>{255, 0, 0}));
	EXPECT_EQ(Colour(*b), (std::vector<int>{0, 255, 0}));
	EXPECT_EQ(Colour(*c), (std::vector<int>{0, 0, 255}));
	EXPECT_EQ(buffer->GetStagingBufferCount(), 3u);

	// A refill before any draw replaces the pending fill in place.
	context.frameNumber = 4;
	Refill(1.0f, 0.0f, 0.0f);
	Refill(1.0f, 1.0f, 0.0f);
	EXPECT_EQ(buffer->GetStagingBufferCount(), 3u);

	// One refill a frame cycles through three staging buffers: the one a frame
	// writes was last copied three frames before.
	for (int frame = 4; frame < 10; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		if (frame > 4)
			Refill(0.0f, float(frame % 2), 1.0f);
		DrawInto(*a);
		ASSERT_TRUE(device.SubmitAndWait());
		EXPECT_EQ(Colour(*a), frame == 4 ? (std::vector<int>{255, 255, 0}) : (std::vector<int>{0, frame % 2 ? 255 : 0, 255})) << "frame " << frame;
	}
	EXPECT_EQ(buffer->GetStagingBufferCount(), 3u);
}

VANTO_DEVICE_SUITE(VulkanVertexBuffers, test::kDrawing | test::Needs::VulkanObjects);
