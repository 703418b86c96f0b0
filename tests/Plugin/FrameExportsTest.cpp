// The frame and view exports, called in this process as a host calls them:
// what they answer without a platform to draw with, and on lavapipe the
// frame boundary, the refusal of incomplete records, the host's view keys and
// the device memory that views give back when they go.
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/SequenceExports.h"
#include "Plugins/Unity/UnityExports.h"

#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/QuotedNumbers.h"
#include "support/StreamCapture.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "../Vulkan/LentDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vanto;

namespace
{
	constexpr int kDeviceInitialise = 0, kDeviceShutdown = 1;

	// A record whose device is only an address: nothing may read it.
	RenderFrameStruct RecordWithDevice(void *device)
	{
		RenderFrameStruct frame = MakeCallRecord(device, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
		frame.frameNumber = 1;
		return frame;
	}
}

TEST(FrameExports, FramesWithoutAPlatformToDrawWithAnswerNotReady)
{
	struct Case
	{
		const char *what;
		int rendererType; // RENDERER_NONE: no hand-over
	};
	const Case cases[] = {{"before any hand-over", RENDERER_NONE}, {"an unknown renderer type", 7}, {"Direct3D 11, not in this build", RENDERER_D3D11}};
	int hostDevice = 0;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		if (c.rendererType != RENDERER_NONE)
			StaticSetGraphicsDeviceAndContext(&hostDevice, nullptr, c.rendererType, kDeviceInitialise);
		RenderFrameStruct frame = RecordWithDevice(&hostDevice);
		// Every call, not only the first, says that nothing can be drawn.
		EXPECT_EQ(StaticRenderFrame2(&frame), RESULT_NOT_READY);
		EXPECT_EQ(StaticRenderFrame2(&frame), RESULT_NOT_READY);
		const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		EXPECT_EQ(StaticRenderFrame(&hostDevice, nullptr, 0, identity, identity, nullptr, nullptr, nullptr, nullptr, 0, 1.0f, 1.0f, 2, 0),
				  RESULT_NOT_READY);
		EXPECT_EQ(StaticGetOrAddView(&frame), -1);
		StaticRenderOverlays2(&frame);
		StaticRenderOverlays(&hostDevice, nullptr, nullptr, identity, identity, 0, nullptr, nullptr);
		StaticRemoveView(0);
		StaticSetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_NONE, kDeviceShutdown);
	}
	RenderFrameStruct noDevice = RecordWithDevice(nullptr);
	EXPECT_EQ(StaticRenderFrame2(&noDevice), RESULT_NOT_READY);
	EXPECT_EQ(StaticRenderFrame2(nullptr), RESULT_NOT_READY);
	StaticRenderOverlays2(nullptr);
	EXPECT_EQ(StaticTick(0.016f), RESULT_DONE);
}

namespace
{
	// The host's side on lavapipe: its device handed over through the exports,
	// its colour and depth targets, and the renderer made.
	class FrameExportsDevice : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			ASSERT_TRUE(targets.IsValid()) << targets.GetFailure();
			StaticPushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			StaticPushPath("TexturePath", VANTO_DATA_DIR "/Textures");
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN, kDeviceInitialise);
			ASSERT_EQ(StaticInitInterface(), RESULT_DONE);
			LifeCycleRenderer *owner = GetPluginLifeCycle().GetRenderer();
			renderer = owner ? owner->GetPluginRenderer() : nullptr;
			ASSERT_NE(renderer, nullptr);
			UseSmallWorleyVolume();
		}
		void TearDown() override
		{
			EXPECT_EQ(StaticShutDownInterface(), RESULT_DONE);
			StaticSetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, kDeviceShutdown);
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		// The smallest Worley volume and small cloud faces for the renderer
		// made last: at the default sizes their work is most of a frame on
		// lavapipe, and no test here looks at the clouds' shapes.
		static void UseSmallWorleyVolume()
		{
			StaticSetRenderInt("worleytexturesize", 16);
			StaticSetRenderInt("maximumcubemapresolution", 32);
		}

		// Records one frame of a view, submits it and waits; the export's answer.
		int Draw(int viewId, int frameNumber, const float *view = nullptr, const float *projection = nullptr)
		{
			RenderFrameStruct frame = host::DescribeFrame(device, targets, viewId, camera, lens, frameNumber);
			if (view || projection)
			{
				frame.viewMatrices = view;
				frame.projectionMatrices = projection;
			}
			device.Begin();
			targets.RecordClear(*device.GetCommandBufferPointer());
			const int result = StaticRenderFrame2(&frame);
			EXPECT_TRUE(device.SubmitAndWait());
			return result;
		}

		// Views whose GPU scope was opened in the profiler's current frame.
		int ViewsProfiledThisFrame()
		{
			crossplatform::GpuProfiler *gpu = GetPluginLifeCycle().GetRenderPlatform()->GetGpuProfiler();
			if (!gpu || !gpu->GetRoot())
				return 0;
			int views = 0;
			for (const auto &child : gpu->GetRoot()->children)
				views += child.second->updated && child.second->name.starts_with("View ") ? 1 : 0;
			return views;
		}

		// The program's device, handed over and withdrawn by each test as a host does.
		vulkan::HeadlessDevice &device = test::LentVulkanDevice();
		host::HostTargets targets{device, 64, 32};
		host::Matrix camera = host::MakeHostViewMatrix(100.0f, 1.5f, 0.2f);
		host::Matrix lens = host::MakeHostProjection(1.0f, 2.0f, 0.1f);
		PluginCelvaneRenderer *renderer = nullptr;
	};
}

TEST_F(FrameExportsDevice, TheSameFrameNumberRunsTheFrameBoundaryOnceAcrossViews)
{
	int keyA = 0, keyB = 0;
	const int viewA = StaticGetOrAddView(&keyA), viewB = StaticGetOrAddView(&keyB);
	ASSERT_GE(viewA, 0);
	ASSERT_NE(viewA, viewB);
	renderer->profilingEnabled = true;
	ASSERT_EQ(Draw(viewA, 1), RESULT_DONE);
	// Frame 2 of both views: one boundary, so both views' scopes stay in the frame.
	ASSERT_EQ(Draw(viewA, 2), RESULT_DONE);
	ASSERT_EQ(Draw(viewB, 2), RESULT_DONE);
	EXPECT_EQ(ViewsProfiledThisFrame(), 2);
	ASSERT_EQ(Draw(viewB, 3), RESULT_DONE);
	EXPECT_EQ(ViewsProfiledThisFrame(), 1);
	EXPECT_EQ(renderer->frameNumber, 3);
}

TEST_F(FrameExportsDevice, RecordsWithoutMatricesOrACommandBufferDrawNothing)
{
	int key = 0;
	const int view = StaticGetOrAddView(&key);
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	const int framesBefore = renderer->frameNumber;
	EXPECT_EQ(Draw(view, 1, nullptr, identity), RESULT_NOT_READY);
	EXPECT_EQ(Draw(view, 2, identity, nullptr), RESULT_NOT_READY);
	RenderFrameStruct frame = host::DescribeFrame(device, targets, view, camera, lens, 3);
	frame.context = nullptr;
	EXPECT_EQ(StaticRenderFrame2(&frame), RESULT_NOT_READY);
	EXPECT_EQ(renderer->frameNumber, framesBefore);
	EXPECT_EQ(Draw(view, 4), RESULT_DONE);
	EXPECT_EQ(renderer->frameNumber, 4);
}

TEST_F(FrameExportsDevice, AHostsViewKeyKeepsItsViewUntilTheViewIsRemoved)
{
	int keyA = 0, keyB = 0;
	const int viewA = StaticGetOrAddView(&keyA);
	EXPECT_EQ(StaticGetOrAddView(&keyA), viewA);
	const int viewB = StaticGetOrAddView(&keyB);
	EXPECT_NE(viewB, viewA);
	StaticRemoveView(viewA);
	// Ids no view has, at both ends of the range, remove nothing.
	for (const int unknown : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
		StaticRemoveView(unknown);
	const int again = StaticGetOrAddView(&keyA);
	EXPECT_GE(again, 0);
	EXPECT_NE(again, viewB);
	EXPECT_EQ(StaticGetOrAddView(&keyB), viewB);
	EXPECT_EQ(Draw(again, 1), RESULT_DONE);
}

// Two views the renderer has none of, drawn in turn as a stereo host's eyes
// are: each is reported once, not on every frame, as is a view that is gone.
TEST_F(FrameExportsDevice, EachUnknownViewIsReportedOnceWhileItHasNone)
{
	auto reports = [](const std::string &text, int viewId) {
		const std::string line = "has no view " + std::to_string(viewId) + " ";
		int n = 0;
		for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
			n++;
		return n;
	};
	int key = 0;
	const int known = StaticGetOrAddView(&key);
	test::StreamCapture err(std::cerr);
	for (int frame = 1; frame <= 3; frame++)
		for (const int viewId : {12345, 12346})
			EXPECT_EQ(Draw(viewId, frame), RESULT_DONE);
	EXPECT_EQ(reports(err.str(), 12345), 1) << err.str();
	EXPECT_EQ(reports(err.str(), 12346), 1) << err.str();
	StaticRemoveView(known);
	EXPECT_EQ(Draw(known, 4), RESULT_DONE);
	EXPECT_EQ(Draw(known, 5), RESULT_DONE);
	EXPECT_EQ(reports(err.str(), known), 1) << err.str();
}

TEST_F(FrameExportsDevice, ShutDownForgetsTheViewKeysAndTheLastFrame)
{
	int key = 0;
	const int view = StaticGetOrAddView(&key);
	ASSERT_EQ(Draw(view, 1), RESULT_DONE);
	ASSERT_EQ(StaticShutDownInterface(), RESULT_DONE);
	EXPECT_EQ(StaticGetOrAddView(&key), -1);
	// The first frames after re-initialisation make the device objects and
	// the renderer; frame 1 again is a new frame of the new renderer.
	RenderFrameStruct frame = host::DescribeFrame(device, targets, view, camera, lens, 1);
	int answers = 0;
	for (; answers < 3 && !GetPluginLifeCycle().GetRenderer(); ++answers)
	{
		device.Begin();
		EXPECT_EQ(StaticRenderFrame2(&frame), RESULT_DONE);
		EXPECT_TRUE(device.SubmitAndWait());
	}
	EXPECT_EQ(answers, 2);
	renderer = GetPluginLifeCycle().GetRenderer()->GetPluginRenderer();
	// The renderer made by a frame has no cloud renderer until the next frame
	// restores its device objects: the size set now is kept for it, reads
	// back as set, and is the size of the volume that frame makes.
	ASSERT_EQ(renderer->GetWeatherRenderer()->GetCloudRenderer(), nullptr);
	UseSmallWorleyVolume();
	ASSERT_EQ(StaticGetRenderInt("worleytexturesize", 0, nullptr), 16);
	const int viewAgain = StaticGetOrAddView(&key);
	ASSERT_GE(viewAgain, 0);
	renderer->profilingEnabled = true;
	ASSERT_EQ(Draw(viewAgain, 1), RESULT_DONE);
	EXPECT_EQ(ViewsProfiledThisFrame(), 1);
	const clouds::BaseCloudRenderer *cloudRenderer = renderer->GetWeatherRenderer()->GetCloudRenderer();
	ASSERT_NE(cloudRenderer, nullptr);
	const crossplatform::Texture *worley = cloudRenderer->GetNoiseVolumes().GetWorleyTexture();
	ASSERT_NE(worley, nullptr);
	EXPECT_EQ(worley->GetWidth(), 16);
	EXPECT_EQ(worley->GetDepth(), 16);
}

namespace
{
	// One hostile call of a host before a frame: what it does to the frame's
	// record (or calls), the frame's documented answer and the report (null:
	// the call is silent).
	struct HostileCase
	{
		const char *what;
		std::function<void(RenderFrameStruct &)> act;
		int answer;
		const char *report;
	};

	// The shipped sequence with every quoted number replaced by one past the
	// float range (and the double's), which would read as infinity. (No
	// std::regex: GCC 12 warns inside it under the sanitizers.)
	std::string SequenceAtTheFloatLimit()
	{
		std::ifstream in(VANTO_CLOUDS_FIXTURES_DIR "/sequence.txt");
		std::stringstream stream;
		stream << in.rdbuf();
		const std::string text = stream.str();
		const std::string huge = vanto::test::ReplaceQuotedNumbers(text, "1e400");
		EXPECT_NE(huge, text);
		return huge;
	}

	// The lighting and sun values a host reads back, none of which may be
	// anything but a finite number.
	void ExpectFiniteReadBack()
	{
		for (const char *name : {"time", "sunelevationdegrees", "sunazimuthdegrees", "moonelevationdegrees", "maxsunradiance",
								 "sunirradiancered", "sunirradiancegreen", "sunirradianceblue", "moonirradiancered",
								 "ambientradiancered", "ambientradiancegreen", "ambientradianceblue", "cloudshadowrange"})
			EXPECT_TRUE(std::isfinite(StaticGetRenderFloat(name))) << name << " = " << StaticGetRenderFloat(name);
	}
}

// Each row answers its code with a report (or says nothing), a good frame
// draws after it and every value read back stays finite; the fixture's
// tear-down fails on any validation message.
TEST_F(FrameExportsDevice, HostileRecordsAndSettingsAreRefusedOrClampedWithAReport)
{
	auto viewport = [](RenderFrameStruct &f, HostViewport v) { f.targetViewports[0] = v; };
	auto handOver = [this](int type) {
		return [this, type](RenderFrameStruct &) {
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), type, kDeviceInitialise);
		};
	};
	const HostileCase cases[] = {
		{"a colour texture beyond the device's limits", [](RenderFrameStruct &f) { f.colourTexture.width = f.colourTexture.height = 65536; },
		 RESULT_FAILED, "the colour texture is 65536 x 65536, outside 1 to"},
		{"a depth texture of no size", [](RenderFrameStruct &f) { f.depthTexture.width = 0; }, RESULT_FAILED, "the depth texture is 0 x 32"},
		{"a negative viewport", [&](RenderFrameStruct &f) { viewport(f, {0, 0, -64, -32}); }, RESULT_FAILED, "is negative"},
		{"a viewport of 100000 x 100000", [&](RenderFrameStruct &f) { viewport(f, {0, 0, 100000, 100000}); }, RESULT_FAILED,
		 "(0, 0, 100000 x 100000) is outside its 64 x 32 texture"},
		{"a viewport whose end overflows an int", [&](RenderFrameStruct &f) { viewport(f, {2147483600, 0, 64, 32}); }, RESULT_FAILED,
		 "is outside its 64 x 32 texture"},
		{"a depth viewport past its texture", [](RenderFrameStruct &f) { f.depthViewports[1] = {32, 0, 64, 32}; }, RESULT_FAILED,
		 "the depth viewport of eye 1"},
		// Every texel would be NaN in the host's target.
		{"an exposure that is not a number", [](RenderFrameStruct &f) { f.exposure = std::numeric_limits<float>::quiet_NaN(); }, RESULT_FAILED,
		 "the exposure nan is not a finite number"},
		{"an infinite gamma", [](RenderFrameStruct &f) { f.gamma = std::numeric_limits<float>::infinity(); }, RESULT_FAILED,
		 "the gamma inf is not a finite number"},
		// A camera that is nowhere: the frame drew a black picture and answered 0.
		{"a view matrix that is not a number",
		 [](RenderFrameStruct &f) {
			 static const std::vector<float> nan(16, std::numeric_limits<float>::quiet_NaN());
			 f.viewMatrices = nan.data();
		 },
		 RESULT_FAILED, "the view matrix holds a value that is not a finite number"},
		// Every texel would be a negative radiance.
		{"a negative exposure", [](RenderFrameStruct &f) { f.exposure = -1.0f; }, RESULT_FAILED, "the exposure -1.000000 is negative"},
		// Nothing is drawn for a view the renderer has none of, and the host is told.
		{"a view id never made", [](RenderFrameStruct &f) { f.viewId = 12345; }, RESULT_DONE,
		 "StaticRenderFrame2: the renderer has no view 12345 (StaticGetOrAddView makes one): nothing drawn"},
		// Unity's load without a registry hands nothing over, so the running renderer stays.
		{"Unity's load without a registry", [](RenderFrameStruct &) { UnityPluginLoad(nullptr); }, RESULT_DONE,
		 "UnityPluginLoad: no interface registry given; nothing loaded"},
		{"the god-ray grid at INT_MAX by name", [](RenderFrameStruct &) { StaticSetRenderInt("godraysgrid.x", 2147483647); }, RESULT_DONE,
		 "\"godraysgrid.x\": 2147483647 is outside 8 to 256, 256 is used"},
		{"the god-ray grid at INT_MAX by code",
		 [](RenderFrameStruct &) {
			 // An int code's buffer holds the int's bits.
			 const float value = std::bit_cast<float>(std::numeric_limits<int32_t>::max());
			 StaticSet(5012, &value);
		 },
		 RESULT_DONE, "is outside 8 to 256, 256 is used"},
		{"a negative cloud shadow size", [](RenderFrameStruct &) { StaticSetRenderInt("cloudshadowresolution", -5); }, RESULT_DONE,
		 "\"cloudshadowresolution\": -5 is outside 16 to 4096, 16 is used"},
		// Unity's lowest event id lies below the first view's; subtracting would overflow.
		{"Unity's render event of the lowest id", [](RenderFrameStruct &) { UnityRenderEvent(std::numeric_limits<int32_t>::min(), 0, nullptr); },
		 RESULT_DONE, nullptr},
		{"a sequence text whose every number is 1e400",
		 [huge = SequenceAtTheFloatLimit()](RenderFrameStruct &) {
			 // The text holds the keyframers, so it replaces the sequence; the reader clamps each number.
			 EXPECT_EQ(StaticSetSequenceTxt(huge.c_str()), RESULT_DONE);
		 },
		 RESULT_DONE, "Number out of float range in settings text, clamped: 1e400"},
		{"a hand-over of renderer type 0", handOver(0), RESULT_NOT_READY, "renderer type 0 is not that of the running"},
		{"a hand-over of renderer type -1", handOver(-1), RESULT_NOT_READY, "renderer type -1 is not that of the running"},
		{"a hand-over of Direct3D 11", handOver(RENDERER_D3D11), RESULT_NOT_READY, "renderer type 2 is not that of the running"},
		{"a hand-over of renderer type 9999", handOver(9999), RESULT_NOT_READY, "renderer type 9999 is not that of the running"},
	};
	int key = 0;
	int frameNumber = 0;
	for (const HostileCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		const int view = StaticGetOrAddView(&key);
		ASSERT_GE(view, 0);
		RenderFrameStruct frame = host::DescribeFrame(device, targets, view, camera, lens, ++frameNumber);
		test::StreamCapture err(std::cerr);
		c.act(frame);
		device.Begin();
		targets.RecordClear(*device.GetCommandBufferPointer());
		EXPECT_EQ(StaticRenderFrame2(&frame), c.answer);
		EXPECT_TRUE(device.SubmitAndWait());
		if (c.report)
		{
			EXPECT_NE(err.str().find(c.report), std::string::npos) << err.str();
		}
		else
			EXPECT_EQ(err.str(), "");
		if (c.answer == RESULT_NOT_READY)
		{
			// The renderer went; the host hands its Vulkan device over again.
			EXPECT_EQ(GetPluginLifeCycle().GetRenderer(), nullptr);
			StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), RENDERER_VULKAN, kDeviceInitialise);
			ASSERT_EQ(StaticInitInterface(), RESULT_DONE);
			renderer = GetPluginLifeCycle().GetRenderer()->GetPluginRenderer();
			UseSmallWorleyVolume();
		}
		else
			EXPECT_EQ(Draw(StaticGetOrAddView(&key), ++frameNumber), RESULT_DONE) << "a good frame after it";
		ExpectFiniteReadBack();
		if (std::string(c.what).find("by code") != std::string::npos)
		{
			EXPECT_EQ(StaticGetRenderInt("godraysgrid.x", 0, nullptr), 256);
			EXPECT_EQ(StaticGetRenderInt("godraysgrid.z", 0, nullptr), 256);
		}
	}
	// The renderer made after the last hand-over draws.
	EXPECT_EQ(Draw(StaticGetOrAddView(&key), ++frameNumber), RESULT_DONE);
}

namespace
{
	// The device fixture with the host's allocator lent to the plug-in
	// before the hand-over, so every device allocation is booked with it.
	class FrameExportsMemory : public FrameExportsDevice
	{
	protected:
		void SetUp() override
		{
			StaticSetMemoryInterface(&memory);
			FrameExportsDevice::SetUp();
		}
		void TearDown() override
		{
			FrameExportsDevice::TearDown();
			StaticSetMemoryInterface(nullptr);
			EXPECT_EQ(memory.GetCurrentVideoBytes(), 0);
		}

		// A view of its own key drawn for some frames; its id.
		int DrawNewView(int frames)
		{
			keys.push_back(std::make_unique<int>(0));
			const int view = StaticGetOrAddView(keys.back().get());
			for (int i = 0; i < frames; ++i)
				EXPECT_EQ(Draw(view, ++frameNumber), RESULT_DONE);
			return view;
		}

		// Whether anything below the exports still keeps state for the view.
		std::string HeldFor(int view)
		{
			std::string held;
			clouds::BaseWeatherRenderer *weather = renderer->GetWeatherRenderer();
			auto note = [&held](bool kept, const char *what) { held += kept ? std::string(what) + " " : ""; };
			note(renderer->GetViewCache().GetView(view) != nullptr, "view");
			note(weather->HasView(view), "framebuffer");
			note(weather->GetSkyRenderer()->HasFadeTextures(view), "fades");
			note(weather->GetAtmosphericsRenderer()->FindScatteringVolume(view) != nullptr, "scattering-volume");
			note(weather->GetCloudRenderer()->GetNumSlices(view) != 0, "cloud-slices");
			note(weather->GetPrecipitationRenderer()->GetViewStore(view) != nullptr, "precipitation");
			return held;
		}

		host::HostMemoryTracker memory;
		std::vector<std::unique_ptr<int>> keys;
		int frameNumber = 0;
	};
}

// Views come and go through the exports beside the host's main view; each
// booked device memory (drawn views the most: framebuffers, fades, volumes,
// particle stores), and removing them gives all of it back, wherever it was
// kept, once the frames that used it are done.
TEST_F(FrameExportsMemory, RemovedViewsGiveBackEveryByteOfGpuMemoryTheyBooked)
{
	// The main view and a first passing view make the objects that every
	// view shares (effects, tables, noise volumes), which stay.
	const int main = DrawNewView(3);
	StaticRemoveView(DrawNewView(2));
	// Objects of removed views are retired with the frame ring (three frames).
	auto settle = [&] {
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(Draw(main, ++frameNumber), RESULT_DONE);
	};
	settle();
	const int startBytes = memory.GetCurrentVideoBytes();
	const size_t startResources = memory.GetLiveResourceCount();
	const int bookedBefore = memory.GetVideoBytesAllocatedTotal();

	constexpr int kDrawnViews = 4, kViews = 1000;
	for (int i = 0; i < kDrawnViews; ++i)
	{
		const int view = DrawNewView(2);
		ASSERT_NE(HeldFor(view), "");
		StaticRemoveView(view);
		EXPECT_EQ(HeldFor(view), "") << "view " << view;
	}
	std::vector<int> views;
	{
		test::StreamCapture quiet(std::cout); // one "Removed view" line each
		for (int i = 0; i < kViews; ++i)
			views.push_back(DrawNewView(0));
		for (int view : views)
			StaticRemoveView(view);
	}
	settle();
	RecordProperty("StartBytes", startBytes);
	RecordProperty("BytesBookedByTheViews", memory.GetVideoBytesAllocatedTotal() - bookedBefore);
	RecordProperty("EndBytes", memory.GetCurrentVideoBytes());
	EXPECT_GT(memory.GetVideoBytesAllocatedTotal(), bookedBefore);
	EXPECT_EQ(renderer->GetHostFrameState().GetViewCount(), 1u) << "the main view's wrappers only";
	EXPECT_EQ(renderer->GetViewCache().GetViews().size(), 1u);
	EXPECT_EQ(memory.GetCurrentVideoBytes(), startBytes);
	EXPECT_EQ(memory.GetLiveResourceCount(), startResources);
	// The keys of removed views are forgotten: a removed view's key gets a new view.
	EXPECT_GT(StaticGetOrAddView(keys[1].get()), views.back());
}
