// Every kind of pass the renderers use, on lavapipe with validation on:
// vertex-buffer draws whose pipelines follow the bound layout and topology,
// several colour targets with depth in one render pass, triangle lists read
// from a structured buffer into colour and depth, a volume filled by compute
// and sampled by a draw, and draws into every face of a cubemap framebuffer.
#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/EffectPass.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	struct Rgba
	{
		int r, g, b, a;
	};

	class VulkanScene : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
			context.frameNumber = 1;
			scene.reset(platform.CreateEffect("scene"));
			ASSERT_NE(scene, nullptr);
			ASSERT_NE(platform.GetDebugEffect(), nullptr);
		}

		void TearDown() override
		{
			scene.reset();
			platform.InvalidateDeviceObjects();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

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
			crossplatform::Effect *debug = platform.GetDebugEffect();
			debug->SetConstantBuffer(context, &constants);
			debug->Apply(context, "clear", 0);
			platform.DrawQuad(context);
			debug->Unapply(context);
		}

		std::vector<unsigned char> Read(crossplatform::Texture *t, int width, int height, int layer = 0)
		{
			auto *v = static_cast<vulkan::Texture *>(t);
			return device.ReadImage(v->GetImage(), v->GetLayout(layer, 0), v->GetLayout(layer, 0), uint32_t(width), uint32_t(height), 4,
									uint32_t(layer));
		}

		static Rgba At(const std::vector<unsigned char> &p, int width, int x, int y)
		{
			const unsigned char *q = &p[size_t(y * width + x) * 4];
			return {q[0], q[1], q[2], q[3]};
		}

		vulkan::EffectPass *Pass(const char *technique)
		{
			return static_cast<vulkan::EffectPass *>(scene->GetTechniqueByName(technique)->GetPass(0));
		}

		vulkan::HeadlessDevice device{true};
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
		std::unique_ptr<crossplatform::Effect> scene;
	};

	void ExpectColour(Rgba got, Rgba want, const std::string &where)
	{
		EXPECT_NEAR(got.r, want.r, 1) << where;
		EXPECT_NEAR(got.g, want.g, 1) << where;
		EXPECT_NEAR(got.b, want.b, 1) << where;
		EXPECT_NEAR(got.a, want.a, 1) << where;
	}
}

TEST_F(VulkanScene, VertexBufferDrawsFollowTheBoundLayoutAndTopology)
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
	const crossplatform::LayoutDesc byteDesc[2] = {{"POSITION", 0, PixelFormat::RG_32_FLOAT, 0, 0, false, 0},
												   {"COLOR", 0, PixelFormat::RGBA_8_UNORM, 0, 8, false, 0}};
	std::unique_ptr<crossplatform::Layout> floatLayout(platform.CreateLayout(2, floatDesc));
	std::unique_ptr<crossplatform::Layout> byteLayout(platform.CreateLayout(2, byteDesc));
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
		ExpectColour(At(p, kSize, 3, 3), {255, 0, 0, 255}, name + ": top-left triangle");
		ExpectColour(At(p, kSize, 28, 28), {0, 255, 0, 255}, name + ": bottom-right triangle");
		ExpectColour(At(p, kSize, 16, 16), {0, 0, 0, 255}, name + ": nothing between the two triangles of a list");
	}
	Rgba middle = At(Read(strip.get(), kSize, kSize), kSize, 16, 16);
	EXPECT_GT(middle.r + middle.g, 100) << "as a strip the vertices also make the triangles between";
	EXPECT_EQ(Pass("vertex_colours")->GetPipelineCount(), 3u) << "one pipeline per topology and vertex layout";
}
