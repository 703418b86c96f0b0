// Locked exports called while the host's frames are recorded and not yet
// submitted, or submitted and still running on the device, as a game thread
// calls them beside the render thread: nothing those frames use may be
// freed before the host has waited for them. The validation layer reports an
// object destroyed under a submitted frame; lavapipe crashes on one.
#include "HostRun.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostCamera.h"
#include "tools/CelvaneHost/VulkanHostGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vanto;
using namespace vanto::host;

TEST(PluginFramesInFlight, LockedExportsFreeNothingTheFramesInFlightUse)
{
	constexpr int kSize = 64, kFramesInFlight = 3;
	test::HostRun run(true, kSize);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	const PluginExports &host = run.library.Exports();
	host.SetRenderInt("maximumcubemapresolution", 32);
	host.SetRenderInt("worleytexturesize", 16);
	// The GPU profiler measures every scope: a view's removal restarts it.
	ASSERT_TRUE(run.session->SetProfiling(true, false));
	// The host's own frames, three in flight; the session draws none.
	VulkanHostGraphics graphics(run.device, *run.targets);
	ASSERT_EQ(graphics.SetFramesInFlight(kFramesInFlight), kFramesInFlight);
	int keys[3] = {};
	std::vector<int> views;
	for (int &key : keys)
		views.push_back(host.GetOrAddView(&key));
	ASSERT_GE(*std::min_element(views.begin(), views.end()), 0);

	const Matrix view = MakeTurningViewMatrix(0);
	const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
	int frameNumber = 0;
	// A frame of every view left; beforeSubmit runs once all are recorded.
	auto drawFrame = [&](const std::function<void()> &beforeSubmit) {
		graphics.BeginFrame();
		++frameNumber;
		for (int id : views)
		{
			RenderFrameStruct frame = DescribeFrame(graphics, id, view, projection, frameNumber);
			EXPECT_EQ(host.RenderFrame2(&frame), RESULT_DONE) << "frame " << frameNumber << ", view " << id;
		}
		if (beforeSubmit)
			beforeSubmit();
		EXPECT_TRUE(graphics.EndFrame()) << "frame " << frameNumber;
	};
	auto removeLastView = [&] {
		host.RemoveView(views.back());
		views.pop_back();
	};
	// The device objects, the renderer, and measured frames.
	for (int f = 0; f < 6; ++f)
		drawFrame(nullptr);
	EXPECT_TRUE(run.device.GetValidationMessages().empty()) << run.device.GetValidationMessages().front();
	run.device.ClearValidationMessages();

	struct Case
	{
		const char *name;
		bool beforeSubmit; // between the frame's recording and its submission, else between two frames
		std::function<void()> call;
	};
	const Case cases[] = {
		{"a view removed before the submission", true, removeLastView},
		{"a view removed between frames", false, removeLastView},
		// Made again at the next frame, while the two before it run.
		{"the shaders recompiled", false, [&] { host.TriggerAction("recompileshaders"); }},
	};
	for (const Case &c : cases)
	{
		// The ring full again: the last case waited for every frame.
		for (int f = 0; f < kFramesInFlight - 1; ++f)
			drawFrame(nullptr);
		if (c.beforeSubmit)
			drawFrame(c.call);
		else
			c.call();
		for (int f = 0; f < kFramesInFlight + 1; ++f)
			drawFrame(nullptr);
		EXPECT_TRUE(graphics.FinishFrames()) << c.name;
		for (const std::string &message : run.device.GetValidationMessages())
			ADD_FAILURE() << c.name << ": " << message;
		run.device.ClearValidationMessages();
	}
	EXPECT_EQ(run.session->Stop(), RESULT_DONE);
}
