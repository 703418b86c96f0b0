// The Vulkan render platform on a real device (lavapipe), with the Khronos
// validation layer on: the test plays the host, records through the
// platform, submits, waits and reads the pixels back.
#include "DeviceTestFixture.h"
#include "VulkanTestHost.h"

#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/PlatformConstantBuffer.h"
#include "Platform/Vulkan/Texture.h"
#include "Platform/Vulkan/TextureFile.h"
#include "Sky/Float4.h"
#include "support/StreamCapture.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EmulatedDisjointQuery.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/Query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

using namespace vanto;
using crossplatform::PixelFormat;
using ::testing::HasSubstr;

namespace
{
	// Channels as 0 to 255 integers. Plain ints take both the bytes of a read-back and rounded
	// expectations computed in a test.
	struct Rgba
	{
		int r, g, b, a;
	};

	// One step of difference is allowed in each channel, because a value between two bytes may be
	// stored as either: half of 255 is 127.5, and 127 or 128 both pass against an expected 128.
	// The text names the place in the failure message.
	void ExpectColour(Rgba got, Rgba want, const char *where)
	{
		EXPECT_NEAR(got.r, want.r, 1) << where;
		EXPECT_NEAR(got.g, want.g, 1) << where;
		EXPECT_NEAR(got.b, want.b, 1) << where;
		EXPECT_NEAR(got.a, want.a, 1) << where;
	}

	// Gives each test a debug effect, its constants and a 64 by 64 colour target. A test begins
	// the device, records through the platform, submits and waits, and only then reads the target:
	// the pixels exist once the submitted work is done.
	class VulkanDevice : public test::DeviceTest
	{
	protected:
		// The Vulkan back end's own objects: the suite runs on the Vulkan row alone.
		vulkan::RenderPlatform &vulkanPlatform = test::AsVulkan(device).GetVulkanPlatform();
		// Both references are bound while the fixture is constructed, before SetUp runs, so the
		// device they come from must already exist at that point.
		vulkan::HeadlessDevice &vulkanDevice = test::AsVulkan(device).GetDevice();

		void SetUp() override
		{
			// A fatal assertion only returns from the function it stands in. Without this wrapper
			// SetUp would go on after a failed base set-up or effect load and use objects that
			// were never made.
			ASSERT_NO_FATAL_FAILURE(test::DeviceTest::SetUp());
			ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
			target.reset(static_cast<vulkan::Texture *>(platform.CreateTexture("target")));
			// The last two arguments make it a texture that compute passes do not write but draws
			// can render into.
			target->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_8_UNORM, false, true);
		}

		void TearDown() override
		{
			// What the fixture made from the platform is released first, and the base class takes
			// its own part down last. Turning this round would release device objects after the
			// set-up they depend on had gone.
			target.reset();
			debug.reset();
			constants.InvalidateDeviceObjects();
			test::DeviceTest::TearDown();
		}

		void DrawDebug(const char *technique, const char *pass) { DrawDebugQuad(*debug, constants, technique, pass); }

		// A frame's timed work: the two timestamps around a clear of the target, submitted and waited for.
		void TimedClear(crossplatform::Query &start, crossplatform::Query &end)
		{
			// The caller has begun the device already, since the timestamps and the clear go into
			// the frame being recorded. A timestamp has no beginning of its own: End marks the
			// moment, so the start query is also written with End. The assertion at the foot only
			// leaves this method, which is why callers wrap the call.
			start.End(context);
			target->activateRenderTarget(context);
			DrawDebug("clear", nullptr);
			target->deactivateRenderTarget(context);
			end.End(context);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		std::vector<unsigned char> ReadTarget()
		{
			return device.ReadTexture(target.get());
		}

		static Rgba At(const std::vector<unsigned char> &pixels, int x, int y)
		{
			// Four bytes a texel, rows from the top: x 8, y 56 is texel 56 * 64 + 8 = 3592, at
			// byte 14368. The position is not checked, so the read-back must be a full 64 by 64
			// picture.
			const unsigned char *p = &pixels[size_t(y * kSize + x) * 4];
			return {p[0], p[1], p[2], p[3]};
		}

		// The 64-pixel target's quadrants red, green / blue, white, each named by what drew it.
		static void ExpectRedGreenBlueWhiteQuadrants(const std::vector<unsigned char> &pixels, const char *topLeft, const char *topRight,
													 const char *bottomLeft, const char *bottomRight)
		{
			// Each quadrant is 32 pixels wide, so the points at 8 and 56 lie well inside and do
			// not depend on how an edge is rasterised.
			ExpectColour(At(pixels, 8, 8), {255, 0, 0, 255}, topLeft);
			ExpectColour(At(pixels, 56, 8), {0, 255, 0, 255}, topRight);
			ExpectColour(At(pixels, 8, 56), {0, 0, 255, 255}, bottomLeft);
			ExpectColour(At(pixels, 56, 56), {255, 255, 255, 255}, bottomRight);
		}

		// A multiple of 8, which the compute test needs to divide the target into whole groups.
		// The sample positions in the tests are written for 64 and would have to move with it.
		static constexpr int kSize = 64;
		std::unique_ptr<crossplatform::Effect> debug;
		crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
		std::unique_ptr<vulkan::Texture> target;
	};
}

// Three draws overlap in a known way, and one point is read in each region: clear only, clear then
// green, and all three. A target that was cleared or discarded between draws would lose the red or
// the green.
TEST_P(VulkanDevice, ClearsThenDrawsIntoATextureAndKeepsWhatEarlierDrawsWrote)
{
	device.Begin();
	target->activateRenderTarget(context);
	// The clear technique takes its colour from debugColour, while the untextured and textured
	// ones take theirs from multiplier.
	constants.debugColour = {1.0f, 0.0f, 0.0f, 1.0f};
	DrawDebug("clear", nullptr);
	// The right half, in clip space: left 0, bottom -1, width 1, height 2.
	constants.rect = {0.0f, -1.0f, 1.0f, 2.0f};
	// Clip x from 0 to 1 is pixel columns 32 to 63, so column 50 is covered and column 5 is not.
	constants.multiplier = {0.0f, 1.0f, 0.0f, 1.0f};
	DrawDebug("untextured", "noblend");
	// The top quarter of the right half, blended half-transparent blue over green.
	constants.rect = {0.0f, 0.5f, 1.0f, 0.5f};
	// Clip y from 0.5 to 1 is the top 16 rows, so the pixel at row 3 is blended and the one at row
	// 40 stays green. With an alpha of 0.5, half of the blue is added to half of the green, 127.5
	// in each channel.
	constants.multiplier = {0.0f, 0.0f, 1.0f, 0.5f};
	DrawDebug("untextured", "blend");
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> pixels = ReadTarget();
	ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
	ExpectColour(At(pixels, 5, 40), {255, 0, 0, 255}, "left half keeps the clear");
	ExpectColour(At(pixels, 50, 40), {0, 255, 0, 255}, "right half drawn green");
	// The blend keeps the target's alpha (source factor zero, destination one).
	ExpectColour(At(pixels, 50, 3), {0, 128, 128, 255}, "blended corner");
	ExpectColour(At(pixels, 5, 3), {255, 0, 0, 255}, "top left untouched");
}

// Follows the number of render passes begun through one frame: one for two draws in a row, a
// second after an upload, a third for the inner target and a fourth on return to the outer one.
// The picture at the end shows that splitting the work lost nothing.
TEST_P(VulkanDevice, DrawsToUnchangedTargetsShareARenderPassThatEndsWhenTargetsOrLayoutsChange)
{
	std::unique_ptr<vulkan::Texture> inner(static_cast<vulkan::Texture *>(platform.CreateTexture("inner")));
	inner->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_8_UNORM, false, true);
	std::unique_ptr<vulkan::Texture> image(static_cast<vulkan::Texture *>(platform.CreateTexture("image")));
	image->ensureTexture2DSizeAndFormat(&platform, 1, 1, PixelFormat::RGBA_8_UNORM);
	// The handle is read before Begin and used after it, so the test relies on the device
	// recording this frame into the same command buffer.
	const VkCommandBuffer commandBuffer = *vulkanDevice.GetCommandBufferPointer();
	// The platform's count runs on from whatever was drawn earlier, so the test measures the
	// difference from here.
	const int64_t before = vulkanPlatform.GetRenderPassesBegun();
	auto begun = [&] { return vulkanPlatform.GetRenderPassesBegun() - before; };

	device.Begin();
	target->activateRenderTarget(context);
	constants.debugColour = {1.0f, 0.0f, 0.0f, 1.0f};
	DrawDebug("clear", nullptr);
	constants.rect = {0.0f, -1.0f, 1.0f, 2.0f}; // right half
	constants.multiplier = {0.0f, 1.0f, 0.0f, 1.0f};
	DrawDebug("untextured", "noblend");
	EXPECT_EQ(begun(), 1) << "two draws to one target";
	EXPECT_TRUE(vulkanPlatform.IsInRenderPass(commandBuffer));

	// An upload moves the image out of its read layout, which cannot happen
	// inside a render pass; the draw after it samples the new texel.
	const uint8_t blue[4] = {0, 0, 255, 255};
	// The upload comes between two draws to the same target on purpose. It ends the open render
	// pass, and the next draw has to begin another that keeps the clear and the green half.
	image->setTexels(context, blue, 0, 1);
	EXPECT_FALSE(vulkanPlatform.IsInRenderPass(commandBuffer));
	constants.rect = {-1.0f, -1.0f, 1.0f, 1.0f}; // bottom left quarter
	constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
	debug->SetTexture(context, "imageTexture", image.get());
	DrawDebug("textured", "noblend");
	EXPECT_EQ(begun(), 2);

	// Targets activated on top end it, and so does their deactivation.
	inner->activateRenderTarget(context);
	// Activation by itself ends the outer pass but begins none: the count reaches three only with
	// the clear that follows.
	EXPECT_FALSE(vulkanPlatform.IsInRenderPass(commandBuffer));
	constants.debugColour = {1.0f, 1.0f, 1.0f, 1.0f};
	DrawDebug("clear", nullptr);
	inner->deactivateRenderTarget(context);
	EXPECT_FALSE(vulkanPlatform.IsInRenderPass(commandBuffer));
	EXPECT_EQ(begun(), 3);

	// Back on the outer target, a draw samples what was drawn into inner.
	constants.rect = {0.0f, -1.0f, 1.0f, 1.0f}; // bottom right quarter
	// The inner target was cleared to white, so white in the bottom right quadrant shows that its
	// contents were finished and readable before this draw sampled them.
	debug->SetTexture(context, "imageTexture", inner.get());
	DrawDebug("textured", "noblend");
	EXPECT_EQ(begun(), 4);
	target->deactivateRenderTarget(context);
	EXPECT_FALSE(vulkanPlatform.IsInRenderPass(commandBuffer)) << "the host gets its command buffer outside a render pass";
	ASSERT_TRUE(device.SubmitAndWait());

	// All four quadrants were written in different steps of the frame, three of them before the
	// last render pass began. A pass that cleared on beginning would leave only the last quadrant
	// right.
	std::vector<unsigned char> pixels = ReadTarget();
	ExpectRedGreenBlueWhiteQuadrants(pixels, "top left keeps the clear", "top right drawn green", "bottom left samples the uploaded texel",
									 "bottom right samples the inner target");
}

// The first submission draws with nothing bound and must show the dummy's colour, about 0.5, 0.5,
// 0.2. The second binds a real texture, which must take the dummy's place in the same effect.
TEST_P(VulkanDevice, BindsTheDummyTextureWhereNoTextureIsSetAndSamplesAnUploadedOne)
{
	device.Begin();
	target->activateRenderTarget(context);
	constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
	constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
	DrawDebug("textured", "noblend"); // nothing bound to imageTexture
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	ExpectColour(At(ReadTarget(), 20, 20), {128, 128, 51, 255}, "dummy 2D texel");

	// A 2x2 texture: red, green / blue, white; point-sampled at texel centres
	// it fills each quadrant of the target.
	std::unique_ptr<vulkan::Texture> image(static_cast<vulkan::Texture *>(platform.CreateTexture("image")));
	image->ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::RGBA_8_UNORM);
	const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
	device.Begin();
	// The second recording is a new frame, and the platform moves on in its ring only when the
	// frame number changes.
	context.frameNumber++;
	// Starts at texel 0 and uploads 4 texels, the whole 2 by 2 image, 16 bytes.
	image->setTexels(context, texels, 0, 4);
	target->activateRenderTarget(context);
	debug->SetTexture(context, "imageTexture", image.get());
	DrawDebug("textured", "noblend");
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> pixels = ReadTarget();
	ExpectRedGreenBlueWhiteQuadrants(pixels, "top left", "top right", "bottom left", "bottom right");
}

// The index is 0 until something is drawn, and the first draw of a frame number not seen before
// moves it on. Further draws with that number leave it alone, so one frame keeps one ring entry
// however much it records.
TEST_P(VulkanDevice, AdvancesTheFrameRingOncePerNewFrameNumber)
{
	EXPECT_EQ(platform.GetFrameIndex(), 0);
	device.Begin();
	target->activateRenderTarget(context);
	constants.debugColour = {0.0f, 0.0f, 0.0f, 1.0f};
	DrawDebug("clear", nullptr);
	EXPECT_EQ(platform.GetFrameIndex(), 1);
	DrawDebug("clear", nullptr);
	EXPECT_EQ(platform.GetFrameIndex(), 1) << "same frame number";
	// A copy, so that changing its frame number leaves the fixture's context as it was. DrawDebug
	// draws with the fixture's context, so the draw with the copy is spelled out below. The test
	// needs the fixture's own number to differ from 0.
	crossplatform::DeviceContext other = context;
	DrawDebug("clear", nullptr);
	other.frameNumber = 0; // a smaller number is still a new frame
	debug->Apply(other, "clear", 0);
	platform.DrawQuad(other);
	debug->Unapply(other);
	EXPECT_EQ(platform.GetFrameIndex(), 2);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
}

// Two ways of being unable to draw are told apart. A context with no command buffer is refused
// silently, even with a pass applied; a context that has one but no pass is refused with a
// message.
TEST_P(VulkanDevice, RecordsNothingWithoutACommandBufferOrAPass)
{
	crossplatform::DeviceContext noCommands;
	noCommands.renderPlatform = &platform;
	debug->Apply(noCommands, "clear", 0);
	{
		// This capture has a scope of its own, so the message expected further down cannot be
		// mixed up with the silence expected here.
		test::StreamCapture err(std::cerr);
		EXPECT_FALSE(platform.ApplyContextState(noCommands, true));
		EXPECT_EQ(err.str(), "");
	}
	debug->Unapply(noCommands);
	test::StreamCapture err(std::cerr);
	EXPECT_FALSE(platform.ApplyContextState(context, true));
	EXPECT_THAT(err.str(), HasSubstr("No valid shader pass in ApplyContextState"));
}

// Checks which requests share a texture and which need their own. Types 16, 18, 8 and 17 all get
// the same one, while 64 and 66 must give two different cubes, the second with two array elements.
TEST_P(VulkanDevice, ChoosesDummyTexturesByResourceTypeWithASupportedSampleCount)
{
	device.Begin();
	// GetDummyTexture takes no context, so the immediate context is pointed at the command buffer
	// being recorded before the first request.
	platform.GetImmediateContext().platform_context = context.platform_context;
	crossplatform::Texture *d2 = vulkanPlatform.GetDummyTexture(16);
	EXPECT_EQ(vulkanPlatform.GetDummyTexture(18), d2);
	EXPECT_EQ(vulkanPlatform.GetDummyTexture(8), d2);
	EXPECT_EQ(vulkanPlatform.GetDummyTexture(17), d2);
	crossplatform::Texture *d3 = vulkanPlatform.GetDummyTexture(32);
	EXPECT_EQ(d3->GetDimension(), 3);
	crossplatform::Texture *cube = vulkanPlatform.GetDummyTexture(64);
	crossplatform::Texture *cubeArray = vulkanPlatform.GetDummyTexture(66);
	EXPECT_TRUE(cube->IsCubemap());
	EXPECT_EQ(cubeArray->GetArraySize(), 2);
	EXPECT_NE(cube, cubeArray);
	crossplatform::Texture *ms = vulkanPlatform.GetDummyTexture(20);
	// The exact count depends on the device, so the test asks only for more than one sample and
	// for agreement with what the platform reports. Code that makes a matching render pass uses
	// that reported number.
	EXPECT_GT(ms->GetSampleCount(), 1);
	EXPECT_EQ(ms->GetSampleCount(), vulkanPlatform.GetDummyMultisampleCount());
	ASSERT_TRUE(device.SubmitAndWait());
}

// Shows that an empty message list in other tests means something: if the layer were not running,
// they would pass whatever they did. It makes a device of its own, so that the deliberate error
// does not count against a fixture's device.
TEST(HeadlessDeviceValidation, TheValidationLayerReportsInvalidUse)
{
	vulkan::HeadlessDevice device(true);
	ASSERT_TRUE(device.IsValid()) << device.GetFailure();
	VkBufferCreateInfo info{};
	info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
	info.size = 0; // invalid: a buffer needs a size
	info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
	VkBuffer buffer = VK_NULL_HANDLE;
	vkCreateBuffer(device.device, &info, nullptr, &buffer);
	// The driver may create the buffer in spite of the bad size, and then it must be destroyed
	// before the device is.
	if (buffer)
		vkDestroyBuffer(device.device, buffer, nullptr);
	EXPECT_FALSE(device.GetValidationMessages().empty());
}

// The engine reports an errno left set after its file steps: a host that
// starts the driver, submits and reads back must not leave it one (the
// driver's own path lookups and futex waits set errno without failing).
TEST(HeadlessDeviceErrno, TheHostsVulkanCallsGiveTheCallersErrnoBack)
{
	// Starting from 0 catches a call that leaves an error behind, and starting from EDOM catches
	// one that wipes the caller's value. EDOM is a mathematical error, which file lookups and
	// waits have no reason to set themselves.
	for (int before : {0, EDOM})
	{
		SCOPED_TRACE(before);
		errno = before;
		{
			// The inner scope makes the device's destructor run before the last check, so that
			// shutting down is covered as well as starting and submitting.
			vulkan::HeadlessDevice device(true);
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			EXPECT_EQ(errno, before) << "after creation";
			device.Begin();
			EXPECT_TRUE(device.SubmitAndWait());
			EXPECT_EQ(errno, before) << "after a submit";
		}
		EXPECT_EQ(errno, before) << "after destruction";
	}
	// Leaves no EDOM behind for whatever runs next in this process.
	errno = 0;
}

// Passes a gradient along a chain of three copies in one frame, with no submission between them.
// Each step reads what the one before it wrote, so a missing wait or layout change between them
// could show as wrong texels at the end.
TEST_P(VulkanDevice, AComputeWriteIsSeenByTheNextComputePassAndByADraw)
{
	std::unique_ptr<crossplatform::Effect> copy(platform.CreateEffect("copy"));
	ASSERT_NE(copy, nullptr);
	auto make = [&](const char *name, bool computable) {
		std::unique_ptr<vulkan::Texture> t(static_cast<vulkan::Texture *>(platform.CreateTexture(name)));
		t->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, computable, false);
		return t;
	};
	// Only the two textures that a compute pass writes are made computable; the source is filled
	// by an upload and only read.
	std::unique_ptr<vulkan::Texture> source = make("source", false), first = make("first", true), second = make("second", true);
	std::vector<float> texels(size_t(kSize * kSize * 4));
	for (int i = 0; i < kSize * kSize; ++i)
	{
		// Red rises from 0 to 1 across and green from 0 to 1 down, so a texel copied to the wrong
		// place shows as a wrong colour. Blue is 0.25 throughout, 63.75 of 255, stored as 64.
		texels[size_t(i) * 4 + 0] = float(i % kSize) / float(kSize - 1);
		texels[size_t(i) * 4 + 1] = float(i / kSize) / float(kSize - 1);
		texels[size_t(i) * 4 + 2] = 0.25f;
		texels[size_t(i) * 4 + 3] = 1.0f;
	}
	device.Begin();
	source->setTexels(context, texels.data(), 0, kSize * kSize);
	// source -> first -> second by compute, then second -> target by a draw.
	for (auto [from, to] : {std::pair{source.get(), first.get()}, std::pair{first.get(), second.get()}})
	{
		copy->SetTexture(context, "sourceTexture", from);
		copy->SetUnorderedAccessView(context, "targetTexture", to);
		copy->Apply(context, "copy_compute", 0);
		// Eight groups each way for 64 texels a side leave each group 8 by 8 texels to copy.
		platform.DispatchCompute(context, kSize / 8, kSize / 8, 1);
		copy->Unapply(context);
		copy->UnbindTextures(context);
	}
	target->activateRenderTarget(context);
	copy->SetTexture(context, "sourceTexture", second.get());
	copy->Apply(context, "copy", 0);
	platform.DrawQuad(context);
	copy->Unapply(context);
	copy->UnbindTextures(context);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> pixels = ReadTarget();
	// Three corners and one inner point. At 17, 40 the expected red is 255 * 17 / 63, rounded to
	// 69, and the expected green 255 * 40 / 63, rounded to 162.
	for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{17, 40}, std::pair{63, 63}})
		ExpectColour(At(pixels, x, y), {int(std::lround(255.0 * x / 63)), int(std::lround(255.0 * y / 63)), 64, 255}, "copied texel");
	copy.reset();
}

TEST_P(VulkanDevice, DrawsAgainAfterTheDeviceObjectsAreInvalidatedAndRestored)
{
	// The test's own device objects go before the platform's, since they were made from it. The
	// host's device itself stays alive and is handed back to the platform below.
	debug.reset();
	target.reset();
	constants.InvalidateDeviceObjects();
	platform.InvalidateDeviceObjects();
	EXPECT_EQ(vulkanPlatform.GetDevice(), VK_NULL_HANDLE);
	platform.RestoreDeviceObjects(vulkanDevice.GetDeviceRecord());
	// Effects are loaded again after a restore; their sampler states come back.
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	target.reset(static_cast<vulkan::Texture *>(platform.CreateTexture("target")));
	target->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_8_UNORM, false, true);

	device.Begin();
	target->activateRenderTarget(context);
	constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
	constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
	{
		// The picture alone might not reveal a binding that was skipped, so the draw must also
		// print nothing.
		test::StreamCapture err(std::cerr);
		DrawDebug("textured", "noblend");
		EXPECT_EQ(err.str(), "") << "every binding, the sampler included, is written";
	}
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	// Nothing is bound to the texture, so this is the dummy's colour again, which means the
	// platform has made its dummy texture anew as well.
	ExpectColour(At(ReadTarget(), 30, 30), {128, 128, 51, 255}, "dummy texel through a restored sampler");
}

TEST_P(VulkanDevice, CreatesRenderPassesForColourDepthAndSampleCounts)
{
	struct Case
	{
		// The number of colour attachments; with 0 the colour format is UNKNOWN.
		int colours;
		PixelFormat colour, depth;
		bool clear;
		// Both 0 and 1 are tried and must be accepted. The multisampled case takes the count the
		// platform chose for this device, because a fixed number might not be supported.
		int samples;
	} cases[] = {
		{1, PixelFormat::RGBA_8_UNORM, PixelFormat::UNKNOWN, false, 1},
		{1, PixelFormat::RGBA_16_FLOAT, PixelFormat::D_32_FLOAT, true, 0},
		{0, PixelFormat::UNKNOWN, PixelFormat::D_32_FLOAT, false, 1}, // depth only
		{2, PixelFormat::RGBA_32_FLOAT, PixelFormat::D_32_FLOAT, false, vulkanPlatform.GetDummyMultisampleCount()},
	};
	for (const Case &c : cases)
	{
		VkRenderPass pass = VK_NULL_HANDLE;
		// The pass is handed to the caller, who must destroy it: the platform is asked to make it
		// here directly and not through a draw.
		EXPECT_EQ(vulkanPlatform.CreateVulkanRenderPass(&pass, c.colours, c.colour, c.depth, c.clear, c.samples), VK_SUCCESS);
		EXPECT_NE(pass, VK_NULL_HANDLE);
		vkDestroyRenderPass(vulkanPlatform.GetDevice(), pass, nullptr);
	}
}

// Follows a buffer's upload state: filling it makes a copy pending, the first draw that uses it
// records the copy, and mapping it again makes another one pending.
TEST_P(VulkanDevice, IndexedDrawsUseTheIndexBufferAndVertexUploadsAreRecordedOncePerFill)
{
	crossplatform::LayoutDesc desc{"POSITION", 0, PixelFormat::RGBA_32_FLOAT, 0, 0, false, 0};
	std::unique_ptr<crossplatform::Layout> layout(platform.CreateLayout(1, &desc));
	ASSERT_NE(layout, nullptr);
	// One element of four 32-bit floats, 4 * 4 = 16 bytes.
	EXPECT_EQ(layout->GetStructSize(), 16);
	layout->Apply(context);
	EXPECT_EQ(context.contextState.currentLayout, layout.get()) << "pipelines take their vertex input from the bound layout";
	layout->Unapply(context);
	EXPECT_EQ(context.contextState.currentLayout, nullptr);

	// All positions are zero and yet the triangle must cover half the target, so the corners come
	// from the vertex index and not from this data. The buffer matters here for its binding and
	// its upload.
	const float vertices[16] = {};
	std::unique_ptr<vulkan::Buffer> vertexBuffer(static_cast<vulkan::Buffer *>(platform.CreateBuffer()));
	vertexBuffer->EnsureVertexBuffer(&platform, 4, layout.get(), vertices);
	EXPECT_TRUE(vertexBuffer->IsUploadPending());
	// Corners 0, 1, 2 of the quad: the triangle on the bottom-left half.
	const uint16_t indices[3] = {0, 1, 2};
	std::unique_ptr<vulkan::Buffer> indexBuffer(static_cast<vulkan::Buffer *>(platform.CreateBuffer()));
	// Three indices of 2 bytes each, which must come out as the 16-bit index type. Drawing with
	// the wrong size would read the wrong corners.
	indexBuffer->EnsureIndexBuffer(&platform, 3, 2, indices);
	EXPECT_EQ(indexBuffer->GetIndexType(), VK_INDEX_TYPE_UINT16);

	device.Begin();
	target->activateRenderTarget(context);
	constants.debugColour = {1.0f, 0.0f, 0.0f, 1.0f};
	DrawDebug("clear", nullptr);
	{
		vanto::test::StreamCapture err(std::cerr);
		// With the binding cleared, an indexed draw has to say what is missing. The message is
		// captured so that it can be checked.
		platform.SetIndexBuffer(context, nullptr);
		debug->SetConstantBuffer(context, &constants);
		debug->Apply(context, "untextured", "noblend");
		platform.DrawIndexed(context, 3, 0, 0);
		debug->Unapply(context);
		EXPECT_THAT(err.str(), HasSubstr("without an index buffer"));
	}
	crossplatform::Buffer *vb = vertexBuffer.get();
	platform.SetVertexBuffers(context, 0, 1, &vb, layout.get());
	platform.SetIndexBuffer(context, indexBuffer.get());
	constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
	constants.multiplier = {0.0f, 1.0f, 0.0f, 1.0f};
	debug->SetConstantBuffer(context, &constants);
	debug->Apply(context, "untextured", "noblend");
	platform.DrawIndexed(context, 3, 0, 0);
	// One draw records the copies of both buffers, after which neither is pending.
	EXPECT_FALSE(vertexBuffer->IsUploadPending());
	EXPECT_FALSE(indexBuffer->IsUploadPending());
	crossplatform::DeviceContext &c = context;
	// Nothing is written through the pointer: unmapping alone marks the buffer as filled again.
	// The draw after it must record a second copy within the same frame.
	void *refill = vertexBuffer->Map(c);
	ASSERT_NE(refill, nullptr);
	vertexBuffer->Unmap(c);
	EXPECT_TRUE(vertexBuffer->IsUploadPending()) << "a refill makes the copy pending again";
	platform.DrawIndexed(context, 3, 0, 0);
	EXPECT_FALSE(vertexBuffer->IsUploadPending());
	debug->Unapply(context);
	target->deactivateRenderTarget(context);
	// The platform is told to forget both buffers, which this test owns and which are gone when it
	// returns.
	platform.SetVertexBuffers(context, 0, 0, nullptr, nullptr);
	platform.SetIndexBuffer(context, nullptr);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> pixels = ReadTarget();
	// Column 5, row 58 is near the bottom left corner and must be green. Column 58, row 5 is
	// across the diagonal, where the second triangle of a full quad would have been drawn, so the
	// clear's red must remain.
	ExpectColour(At(pixels, 5, 58), {0, 255, 0, 255}, "inside the indexed triangle");
	ExpectColour(At(pixels, 58, 5), {255, 0, 0, 255}, "outside the indexed triangle");

	// An index buffer fill releases earlier vertex data.
	vertexBuffer->EnsureIndexBuffer(&platform, 0, 2, nullptr);
	EXPECT_EQ(vertexBuffer->AsVulkanBuffer(), VK_NULL_HANDLE);
}

// Runs five frames, 10 to 14. The first three reads find nothing, and frame 13 is the first to get
// an answer, three frames after the first pair was written.
TEST_P(VulkanDevice, TimestampQueriesAnswerThreeFramesLaterWithTheDevicesFrequency)
{
	std::unique_ptr<crossplatform::Query> disjoint(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP_DISJOINT));
	ASSERT_NE(dynamic_cast<crossplatform::EmulatedDisjointQuery *>(disjoint.get()), nullptr);
	crossplatform::TimestampDisjointData disjointData;
	// The frequency can be asked for at once, with no Begin, End or wait, unlike the timestamps
	// themselves.
	ASSERT_TRUE(disjoint->GetData(context, &disjointData, sizeof(disjointData)));
	EXPECT_GT(disjointData.frequency, 0u);

	std::unique_ptr<crossplatform::Query> start(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	std::unique_ptr<crossplatform::Query> end(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	start->RestoreDeviceObjects(&platform);
	end->RestoreDeviceObjects(&platform);
	for (int frame = 10; frame < 15; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		uint64_t a = 0, b = 0;
		// Each frame reads before it writes its own pair, so a ring entry is read before it is
		// used again.
		bool gotA = start->GetData(context, &a, sizeof(a));
		bool gotB = end->GetData(context, &b, sizeof(b));
		EXPECT_EQ(gotA, frame >= 13) << "frame " << frame;
		EXPECT_EQ(gotB, frame >= 13) << "frame " << frame;
		if (gotA && gotB)
		{
			// Equal times are allowed, since a short clear can fit between two ticks of the
			// device's counter.
			EXPECT_GE(b, a);
		}
		ASSERT_NO_FATAL_FAILURE(TimedClear(*start, *end));
	}
	start->InvalidateDeviceObjects();
	end->InvalidateDeviceObjects();
}

// The GPU profiler's read of a frame's timestamps comes through a copy in
// host memory, which the first frame that asks records: each frame's own
// pair, answered three frames after that copy, and gone once a later frame
// has taken its entry of the ring.
TEST_P(VulkanDevice, TimestampFrameDataAnswersEachFramesOwnPairThreeFramesAfterItsCopy)
{
	std::unique_ptr<crossplatform::Query> start(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	std::unique_ptr<crossplatform::Query> end(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	start->RestoreDeviceObjects(&platform);
	end->RestoreDeviceObjects(&platform);
	constexpr int64_t kFirst = 30, kLast = 42;
	std::vector<std::pair<uint64_t, uint64_t>> answers;
	// Carried from one frame to the next, so that each pair is taken once and in order.
	int64_t next = kFirst; // the oldest frame not answered yet
	for (int64_t frame = kFirst; frame <= kLast; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		uint64_t a = 0, b = 0;
		// This frame's own pair is not written yet.
		EXPECT_EQ(start->GetFrameData(context, frame, &a, sizeof(a)), crossplatform::QueryAnswer::Gone) << "frame " << frame;
		// Asks for the oldest outstanding pair and goes on until one is still pending. Frame 34
		// gets the pair of frame 30, then finds that of frame 31 pending, because it is only three
		// frames old, and stops; frame 35 takes it.
		for (; next < frame; ++next)
		{
			const crossplatform::QueryAnswer first = start->GetFrameData(context, next, &a, sizeof(a));
			const crossplatform::QueryAnswer second = end->GetFrameData(context, next, &b, sizeof(b));
			EXPECT_EQ(first, second) << "frame " << frame << " asking for " << next;
			// Asked first one frame after it, copied then, read three frames later.
			const crossplatform::QueryAnswer expected =
				frame - next >= 4 ? crossplatform::QueryAnswer::Answered : crossplatform::QueryAnswer::Pending;
			EXPECT_EQ(first, expected) << "frame " << frame << " asking for " << next;
			if (first != crossplatform::QueryAnswer::Answered)
				break;
			EXPECT_GE(b, a) << "frame " << next;
			if (!answers.empty())
			{
				// Each frame is waited for before the next is recorded, so their times cannot
				// overlap. A pair answered under the wrong frame, or answered twice, would break
				// this strict order.
				EXPECT_GT(a, answers.back().second) << "frame " << next << " began before the one before it ended";
			}
			answers.emplace_back(a, b);
		}
		ASSERT_NO_FATAL_FAILURE(TimedClear(*start, *end));
	}
	// Frame 42 can answer up to frame 38, four before it, so frames 30 to 38 are answered: 42 - 30
	// - 3 = 9.
	EXPECT_EQ(answers.size(), size_t(kLast - kFirst - 3));
	// The first frame's entry now holds a frame six later.
	uint64_t a = 0;
	context.frameNumber = kLast + 1;
	device.Begin();
	EXPECT_EQ(start->GetFrameData(context, kFirst, &a, sizeof(a)), crossplatform::QueryAnswer::Gone);
	ASSERT_TRUE(device.SubmitAndWait());
	start->InvalidateDeviceObjects();
	end->InvalidateDeviceObjects();
}

// Alternates frames that draw something with frames that draw nothing, so that an answer taken
// from the neighbouring frame is noticed. Frame 23 reports frame 20, which drew, and frame 24
// reports frame 21, which did not.
TEST_P(VulkanDevice, OcclusionQueriesCountTheSamplesOfTheirFrameThreeFramesLater)
{
	std::unique_ptr<crossplatform::Query> query(platform.CreateQuery(crossplatform::QUERY_OCCLUSION));
	query->RestoreDeviceObjects(&platform);
	for (int frame = 20; frame < 27; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		// Starts at a value no frame here should report, so that an odd frame whose answer was
		// claimed but never written fails the check for zero.
		uint64_t samples = 99;
		bool got = query->GetData(context, &samples, sizeof(samples));
		EXPECT_EQ(got, frame >= 23) << "frame " << frame;
		if (got)
		{
			// Frame N answers frame N - 3: even frames drew half the target, odd ones nothing.
			if ((frame - 3) % 2 == 0)
			{
				EXPECT_GT(samples, 0u) << "frame " << frame;
			}
			else
			{
				EXPECT_EQ(samples, 0u) << "frame " << frame;
			}
		}
		target->activateRenderTarget(context);
		constants.debugColour = {0.0f, 0.0f, 0.0f, 1.0f};
		// The clear covers the whole target and is drawn before the query begins; inside it, its
		// samples would be counted and no frame would report zero.
		DrawDebug("clear", nullptr);
		query->Begin(context);
		// An odd frame's rectangle has no width, so it covers no samples, while an even frame's is
		// 1 wide in clip space, half the target.
		constants.rect = {0.0f, -1.0f, frame % 2 == 0 ? 1.0f : 0.0f, 2.0f};
		constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
		DrawDebug("untextured", "noblend");
		query->End(context);
		target->deactivateRenderTarget(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	query->InvalidateDeviceObjects();
}

// One frame makes one upload more than a buffer has regions. The draws run only after everything
// is recorded, so a region written twice would show its later contents in the earlier draw as
// well: the first target would come out green instead of red.
TEST_P(VulkanDevice, AConstantBufferUploadedMoreOftenThanItsRegionsInOneFrameGrowsInsteadOfOverwriting)
{
	auto *pcb = static_cast<vulkan::PlatformConstantBuffer *>(constants.GetPlatformConstantBuffer());
	ASSERT_NE(pcb, nullptr);
	const int regions = vulkan::PlatformConstantBuffer::kUploadsPerFrame;
	std::unique_ptr<vulkan::Texture> first(static_cast<vulkan::Texture *>(platform.CreateTexture("first")));
	std::unique_ptr<vulkan::Texture> wrapped(static_cast<vulkan::Texture *>(platform.CreateTexture("wrapped")));
	for (vulkan::Texture *t : {first.get(), wrapped.get()})
		t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_8_UNORM, false, true);
	// Each call is one upload of the constants, for the one draw it makes.
	auto clear = [&](vulkan::Texture &t, crossplatform::vec4 colour) {
		t.activateRenderTarget(context);
		constants.debugColour = colour;
		DrawDebug("clear", nullptr);
		t.deactivateRenderTarget(context);
	};
	// The whole target has one colour, so its first texel stands for the rest.
	auto colourOf = [&](vulkan::Texture &t) {
		std::vector<unsigned char> p = device.ReadTexture(&t);
		return Rgba{p[0], p[1], p[2], p[3]};
	};
	// Two frames, to show that each ring slot grows by itself when its frame needs it.
	for (int frame = 2; frame < 4; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		// Upload 0 and upload `regions` would share a region if the buffer wrapped.
		clear(*first, {1.0f, 0.0f, 0.0f, 1.0f});
		target->activateRenderTarget(context);
		// Uses up the remaining regions. With the clear of the first target before it, this makes
		// exactly as many uploads as one buffer holds, and the clear of the last target is the one
		// too many.
		for (int i = 1; i < regions; ++i)
		{
			constants.debugColour = {0.0f, 0.0f, float(i) / float(regions), 1.0f};
			DrawDebug("clear", nullptr);
		}
		target->deactivateRenderTarget(context);
		clear(*wrapped, {0.0f, 1.0f, 0.0f, 1.0f});
		ASSERT_TRUE(device.SubmitAndWait());
		ExpectColour(colourOf(*first), {255, 0, 0, 255}, "the frame's first upload");
		ExpectColour(colourOf(*wrapped), {0, 255, 0, 255}, "the upload past the first buffer's regions");
		// The extra upload needs one more buffer and no more than that.
		EXPECT_EQ(pcb->GetBufferCount(platform.GetFrameIndex()), 2u) << "frame " << frame;
	}
	// The slot after the last one used has not had a crowded frame in this test. FrameSlot turns
	// the next index into a slot of the ring.
	EXPECT_EQ(pcb->GetBufferCount(vulkan::RenderPlatform::FrameSlot(platform.GetFrameIndex() + 1)), 1u) << "other ring slots grow only when they need to";
}

namespace
{
	// A scratch folder of the test's own under the test temporary folder.
	std::filesystem::path ScratchFolder(const char *name)
	{
		// The process number keeps test programs running at the same time out of each other's
		// folders. The same number can come round again, so what an earlier run left behind is
		// removed before the folder is made. The caller deletes it when done.
		const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / (name + std::to_string(getpid()));
		std::filesystem::remove_all(folder);
		std::filesystem::create_directories(folder);
		return folder;
	}

	// Compares one texel, counted along the rows from the top left. The wanted fourth value is not
	// looked at, as the radiance format has no alpha.
	void ExpectRadiance(const vulkan::FloatTextureFileImage &image, int texel, sky::float4 want, const std::string &where)
	{
		// The file's shared exponent keeps 8 bits of the largest channel.
		const float tolerance = std::max({want.x, want.y, want.z}) / 128.0f;
		const float *t = &image.texels[size_t(texel) * 4];
		EXPECT_NEAR(t[0], want.x, tolerance) << where;
		EXPECT_NEAR(t[1], want.y, tolerance) << where;
		EXPECT_NEAR(t[2], want.z, tolerance) << where;
	}
}

// Saving has two steps. SaveTexture records the copy within the frame, and WriteSavedTextures
// makes the files once the device has finished it; calling it earlier would leave no completed
// copy to write.
TEST_P(VulkanDevice, SavesTheTopMipOfEveryLayerOnceTheFrameIsDoneAsTheFileNameAsks)
{
	const std::filesystem::path folder = ScratchFolder("vanto_save_");
	// SaveTexture takes no context, so the immediate one is given the command buffer being
	// recorded. It gets the same frame number too, since a different one would count as a new
	// frame in the ring.
	crossplatform::DeviceContext &immediate = platform.GetImmediateContext();
	immediate.platform_context = context.platform_context;
	immediate.frameNumber = context.frameNumber;
	// 2x2 texels each: half floats beyond a byte's range, bytes, and a cube
	// of floats whose faces differ.
	const uint16_t halves[16] = {0x4100, 0x3800, 0x3000, 0x3c00, 0x3800, 0x4100, 0x3000, 0x3c00,
								 0x3000, 0x3000, 0x4500, 0x3c00, 0x3c00, 0x3c00, 0x3c00, 0x3c00}; // 2.5 0.5 0.125 1 / ... / 5 / 1
	const uint8_t bytes[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};
	// Red tells the faces apart, 1 to 6, and green the four texels within a face, 0.5 to 1.25, so
	// that faces in the wrong order or texels out of place are both seen.
	std::vector<float> faces;
	for (int f = 0; f < 6; ++f)
		for (int i = 0; i < 4; ++i)
			faces.insert(faces.end(), {1.0f + float(f), 0.5f + 0.25f * float(i), 1.0f, 1.0f});
	std::unique_ptr<vulkan::Texture> half(static_cast<vulkan::Texture *>(platform.CreateTexture("half")));
	std::unique_ptr<vulkan::Texture> byte(static_cast<vulkan::Texture *>(platform.CreateTexture("byte")));
	std::unique_ptr<vulkan::Texture> cube(static_cast<vulkan::Texture *>(platform.CreateTexture("cube")));
	half->ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::RGBA_16_FLOAT, false, true);
	byte->ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::RGBA_8_UNORM, false, true);
	cube->ensureTextureArraySizeAndFormat(&platform, 2, 2, 1, 1, PixelFormat::RGBA_32_FLOAT, false, true, true);
	device.Begin();
	half->setTexels(context, halves, 0, 4);
	byte->setTexels(context, bytes, 0, 4);
	// Six faces of four texels each, 24 in all, in one upload.
	cube->setTexels(context, faces.data(), 0, 24);
	// The upper-case ending checks that the file type is recognised whatever the case. The byte
	// texture is saved in both formats, so the choice comes from the name and not from the
	// texture.
	const std::string halfFile = (folder / "half.hdr").string(), pngFile = (folder / "byte.PNG").string(),
					  byteFile = (folder / "byte.hdr").string(), cubeFile = (folder / "cube.hdr").string();
	platform.SaveTexture(half.get(), halfFile.c_str());
	platform.SaveTexture(byte.get(), pngFile.c_str());
	platform.SaveTexture(byte.get(), byteFile.c_str());
	platform.SaveTexture(cube.get(), cubeFile.c_str());
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing is written before the frame is done";
	// The copies are complete now, so the four files can be written.
	vulkanPlatform.WriteSavedTextures();

	vulkan::FloatTextureFileImage image;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeFloatTextureFile(halfFile, image, &problem)) << problem;
	ASSERT_EQ(std::make_pair(image.width, image.height), std::make_pair(2, 2));
	ExpectRadiance(image, 0, {2.5f, 0.5f, 0.125f, 1.0f}, "half, top left");
	ExpectRadiance(image, 2, {0.125f, 0.125f, 5.0f, 1.0f}, "half, bottom left");
	ASSERT_TRUE(vulkan::DecodeFloatTextureFile(byteFile, image, &problem)) << problem;
	// The byte 10 becomes 10 / 255, about 0.039, with no colour curve applied.
	ExpectRadiance(image, 3, {10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f}, "bytes as radiance");
	vulkan::TextureFileImage png;
	ASSERT_TRUE(vulkan::DecodeTextureFile(pngFile, png, &problem)) << problem;
	// No tolerance here: the last texel, 10, 20, 30 with alpha 40, must come back exactly.
	EXPECT_EQ(png.texels, std::vector<uint8_t>(std::begin(bytes), std::end(bytes))) << "a PNG keeps the bytes and their alpha";
	// The faces one below the other, in order.
	ASSERT_TRUE(vulkan::DecodeFloatTextureFile(cubeFile, image, &problem)) << problem;
	// Six faces of two rows each make a picture 12 rows high.
	ASSERT_EQ(std::make_pair(image.width, image.height), std::make_pair(2, 12));
	// Looks at the last texel of each face: for face 2 that is texel 2 * 4 + 3 = 11, with red 3
	// and green 0.5 + 3 * 0.25 = 1.25.
	for (int f = 0; f < 6; ++f)
		ExpectRadiance(image, f * 4 + 3, {1.0f + float(f), 1.25f, 1.0f, 1.0f}, "face " + std::to_string(f));
	// The four files asked for and nothing else, so a file used on the way to writing one of them
	// would be counted.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4) << "no temporary file is left";
	half.reset();
	byte.reset();
	cube.reset();
	std::filesystem::remove_all(folder);
}

// Every case must be reported by name and reason, and one refusal must not stop the cases after
// it.
TEST_P(VulkanDevice, ReportsATextureItCannotSaveAndWritesNothing)
{
	const std::filesystem::path folder = ScratchFolder("vanto_refused_");
	// A folder carrying the name of a picture, so that the path exists but cannot be written as a
	// file.
	std::filesystem::create_directory(folder / "in-the-way.hdr");
	crossplatform::DeviceContext &immediate = platform.GetImmediateContext();
	immediate.platform_context = context.platform_context;
	immediate.frameNumber = context.frameNumber;
	std::unique_ptr<vulkan::Texture> depth(static_cast<vulkan::Texture *>(platform.CreateTexture("depth")));
	std::unique_ptr<vulkan::Texture> msaa(static_cast<vulkan::Texture *>(platform.CreateTexture("msaa")));
	// Created but never given a size, which must be reported in the same way as a null texture.
	std::unique_ptr<vulkan::Texture> empty(static_cast<vulkan::Texture *>(platform.CreateTexture("empty")));
	depth->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::D_32_FLOAT, false, false, true);
	// Four samples a pixel, which the file writer refuses although the format itself is one it
	// could save.
	msaa->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_8_UNORM, false, true, false, 4);
	struct Case
	{
		crossplatform::Texture *texture;
		std::string file;
		const char *reason;
	} cases[] = {
		{target.get(), "", "no file name"},
		{target.get(), (folder / "a.dds").string(), "only .hdr and .png files are written"},
		{nullptr, (folder / "b.hdr").string(), "no texture"},
		{empty.get(), (folder / "c.hdr").string(), "no texture"},
		{depth.get(), (folder / "d.hdr").string(), "only single-sampled RGBA textures"},
		{msaa.get(), (folder / "e.png").string(), "only single-sampled RGBA textures"},
		{target.get(), (folder / "missing" / "f.png").string(), "its folder does not exist"},
		{target.get(), (folder / "in-the-way.hdr").string(), "a folder of that name is in the way"},
	};
	// Capturing starts before the saves are recorded and lasts past the writing step, so a message
	// is found whichever of the two prints it.
	test::StreamCapture errors(std::cerr);
	device.Begin();
	for (const Case &c : cases)
		platform.SaveTexture(c.texture, c.file.empty() ? nullptr : c.file.c_str());
	ASSERT_TRUE(device.SubmitAndWait());
	// Called even though every save should have been refused, so that a request which slipped
	// through would leave a file for the count below.
	vulkanPlatform.WriteSavedTextures();
	for (const Case &c : cases)
		EXPECT_THAT(errors.str(), HasSubstr("Texture not saved to " + c.file + ": " + c.reason)) << c.file;
	// Only the folder made at the start remains, so neither a picture nor the missing subfolder
	// was created.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "only the folder that was there";
	depth.reset();
	msaa.reset();
	empty.reset();
	std::filesystem::remove_all(folder);
}

// The need for Vulkan objects is part of the suite's conditions because the fixture takes the
// Vulkan back end's platform and device as soon as it is constructed.
VANTO_DEVICE_SUITE(VulkanDevice, test::kDrawing | test::Needs::VulkanObjects);
