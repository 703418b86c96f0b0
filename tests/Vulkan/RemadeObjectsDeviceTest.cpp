// Vertex, index and structured buffers and sampler states made again while
// the frame being recorded, or the frames still in flight, use the old ones,
// on lavapipe with validation on and three frames in flight: the old objects
// must outlive those frames, and nothing retired may outlive the platform.
#include "DeviceTestFixture.h"
#include "VulkanTestHost.h"

#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/Texture.h"

#include "Base/MemoryInterface.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	// The device memory the platform books and has not freed.
	class LiveVideoMemory : public base::DefaultMemoryInterface
	{
	public:
		void RecordVideoAllocation(void *resource, int, const char *) override { live.insert(resource); }
		void RecordVideoDeallocation(void *resource) override { live.erase(resource); }
		std::set<void *> live;
	};

	struct RemadeVertex
	{
		float x, y, r, g, b, a;
	};
	struct RemadeSceneVertex
	{
		crossplatform::vec4 position, colour;
	};

	class VulkanRemadeObjects : public test::DeviceTest
	{
	protected:
		static constexpr int kFramesInFlight = vulkan::HeadlessDevice::kMaxFramesInFlight;

		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(test::DeviceTest::SetUp());
			platform.SetMemoryInterface(&memory);
			ASSERT_NO_FATAL_FAILURE(LoadEffect(scene, "scene"));
			ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
			layout.reset(platform.CreateLayout(2, desc));
			vertices.reset(static_cast<vulkan::Buffer *>(platform.CreateBuffer()));
			indices.reset(static_cast<vulkan::Buffer *>(platform.CreateBuffer()));
			for (auto *t : {&a, &b, &c})
			{
				t->reset(static_cast<vulkan::Texture *>(platform.CreateTexture("target")));
				(*t)->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_8_UNORM, false, true);
			}
			image.reset(static_cast<vulkan::Texture *>(platform.CreateTexture("image")));
			image->ensureTexture2DSizeAndFormat(&platform, 1, 1, PixelFormat::RGBA_8_UNORM);
			constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
			constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
			Remake();
			ASSERT_TRUE(vulkanDevice.SetFramesInFlight(kFramesInFlight));
			// The image's texel, uploaded once.
			const uint8_t blue[4] = {0, 0, 255, 255};
			context.frameNumber = frame;
			ASSERT_TRUE(vulkanDevice.Begin());
			image->setTexels(context, blue, 0, 1);
			ASSERT_TRUE(vulkanDevice.Submit());
		}

		void TearDown() override
		{
			EXPECT_TRUE(vulkanDevice.SetFramesInFlight(1)); // waits for every frame
			triangles.InvalidateDeviceObjects();
			delete sampler;
			sampler = nullptr;
			for (auto *t : {&a, &b, &c, &image})
				t->reset();
			vertices.reset();
			indices.reset();
			layout.reset();
			debug.reset();
			constants.InvalidateDeviceObjects();
			scene.reset();
			test::DeviceTest::TearDown();
			EXPECT_TRUE(memory.live.empty()) << memory.live.size() << " blocks of device memory outlive the platform";
			platform.SetMemoryInterface(nullptr);
		}

		// Every object made again, of the next generation's colour; the
		// structured buffer changes its size.
		void Remake()
		{
			++generation;
			const crossplatform::vec4 colour = Colour();
			const RemadeVertex v[3] = {{-1, -1, colour.x, colour.y, colour.z, 1}, {3, -1, colour.x, colour.y, colour.z, 1},
								 {-1, 3, colour.x, colour.y, colour.z, 1}};
			vertices->EnsureVertexBuffer(&platform, 3, layout.get(), v);
			const uint16_t i[3] = {0, 1, 2};
			indices->EnsureIndexBuffer(&platform, 3, 2, i);
			const int count = 3 + generation % 2;
			triangles.RestoreDeviceObjects(&platform, count);
			RemadeSceneVertex *t = triangles.GetBuffer(context);
			for (int k = 0; k < count; ++k)
				t[k] = {{v[k % 3].x, v[k % 3].y, 0.5f, 1.0f}, colour};
			delete sampler;
			const crossplatform::SamplerStateDesc point;
			sampler = platform.CreateSamplerState(&point);
		}

		crossplatform::vec4 Colour() const { return {float(generation % 2), float(generation / 2 % 2), 1.0f, 1.0f}; }

		// A frame of the next number drawing with every object; beforeSubmit
		// runs once it is recorded.
		void DrawFrame(const std::function<void()> &beforeSubmit = nullptr)
		{
			context.frameNumber = ++frame;
			ASSERT_TRUE(vulkanDevice.Begin());
			a->activateRenderTarget(context);
			crossplatform::Buffer *vb = vertices.get();
			platform.SetVertexBuffers(context, 0, 1, &vb, layout.get());
			platform.SetIndexBuffer(context, indices.get());
			scene->Apply(context, "vertex_colours", 0);
			platform.SetLayout(context, layout.get());
			platform.DrawIndexed(context, 3);
			layout->Unapply(context);
			scene->Unapply(context);
			platform.SetIndexBuffer(context, nullptr);
			a->deactivateRenderTarget(context);

			b->activateRenderTarget(context);
			triangles.Apply(context, scene.get(), "SceneVertices");
			scene->Apply(context, "buffer_triangles", 0);
			platform.Draw(context, 3, 0);
			scene->Unapply(context);
			scene->UnbindTextures(context);
			b->deactivateRenderTarget(context);

			c->activateRenderTarget(context);
			debug->SetTexture(context, "imageTexture", image.get());
			debug->SetSamplerState(context, "clampSamplerState", sampler);
			DrawDebugQuad(*debug, constants, "textured", "noblend");
			debug->UnbindTextures(context);
			c->deactivateRenderTarget(context);
			if (beforeSubmit)
				beforeSubmit();
			ASSERT_TRUE(vulkanDevice.Submit());
		}

		// The colour of a target's first texel, once every frame is done.
		std::vector<int> ColourOf(vulkan::Texture &t)
		{
			EXPECT_TRUE(vulkanDevice.WaitForSubmitted());
			const std::vector<unsigned char> p = device.ReadTexture(&t);
			return p.size() < 4 ? std::vector<int>{} : std::vector<int>{p[0], p[1], p[2], p[3]};
		}
		std::vector<int> Expected() const
		{
			const crossplatform::vec4 colour = Colour();
			return {int(colour.x * 255), int(colour.y * 255), int(colour.z * 255), 255};
		}

		vulkan::HeadlessDevice &vulkanDevice = test::AsVulkan(device).GetDevice();
		LiveVideoMemory memory;
		const crossplatform::LayoutDesc desc[2] = {{"POSITION", 0, PixelFormat::RG_32_FLOAT, 0, 0, false, 0},
												   {"COLOR", 0, PixelFormat::RGBA_32_FLOAT, 0, 8, false, 0}};
		std::unique_ptr<crossplatform::Effect> scene, debug;
		crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
		std::unique_ptr<crossplatform::Layout> layout;
		std::unique_ptr<vulkan::Buffer> vertices, indices;
		crossplatform::StructuredBuffer<RemadeSceneVertex> triangles;
		crossplatform::SamplerState *sampler = nullptr;
		std::unique_ptr<vulkan::Texture> a, b, c, image;
		int generation = 0;
		int64_t frame = 1;
	};
}

TEST_P(VulkanRemadeObjects, ObjectsMadeAgainOutliveTheFramesThatUsedThem)
{
	struct Case
	{
		const char *name;
		bool beforeSubmit; // between the recording of a frame that used them and its submission, else between two frames
	};
	const Case cases[] = {{"made again before the submission", true}, {"made again between frames", false}};
	for (const Case &when : cases)
	{
		// The ring full: the frames before still run.
		for (int f = 0; f < kFramesInFlight; ++f)
			DrawFrame();
		if (when.beforeSubmit)
			DrawFrame([this] { Remake(); });
		else
			Remake();
		for (int f = 0; f < kFramesInFlight + 1; ++f)
			DrawFrame();
		EXPECT_EQ(ColourOf(*a), Expected()) << when.name << ": the vertex and index buffers";
		EXPECT_EQ(ColourOf(*b), Expected()) << when.name << ": the structured buffer";
		EXPECT_EQ(ColourOf(*c), (std::vector<int>{0, 0, 255, 255})) << when.name << ": the sampler";
		for (const std::string &message : device.GetMessages())
			ADD_FAILURE() << when.name << ": " << message;
		vulkanDevice.ClearValidationMessages();
	}

	// Made again in every frame: each generation goes once its frames are
	// done, so the memory in use comes back to what one generation holds.
	const size_t live = memory.live.size();
	ASSERT_GT(live, 0u) << "the platform books its device memory";
	for (int f = 0; f < 6; ++f)
		DrawFrame([this] { Remake(); });
	for (int f = 0; f < kFramesInFlight; ++f)
		DrawFrame();
	EXPECT_TRUE(vulkanDevice.WaitForSubmitted());
	EXPECT_EQ(memory.live.size(), live);
	for (const std::string &message : device.GetMessages())
		ADD_FAILURE() << "made again in every frame: " << message;
	vulkanDevice.ClearValidationMessages();
}

VANTO_DEVICE_SUITE(VulkanRemadeObjects, test::kDrawing | test::Needs::VulkanObjects);
