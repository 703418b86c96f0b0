// The render plug-in as celvane-host drives it: the built library opened
// with dlopen and used through its C interface alone, on a lavapipe device
// with validation on, eight small frames over the day, read back and
// tone-mapped as the host writes them.
#include "HostRun.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vanto;
using namespace vanto::host;

TEST(HostEndToEnd, EightFramesThroughTheCInterfaceDrawASkyAndLeaveNoGpuMemory)
{
	constexpr int kSize = 64;
	test::HostRun run(true, kSize);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	PluginSession &session = *run.session;
	HostTargets &targets = *run.targets;
	// The smallest Worley volume and small cloud faces, set as a host sets
	// them: at the default sizes their work is most of the first frame on
	// lavapipe, and this test looks at the interface and the books, not at
	// the clouds' shape (the cloud-edge test draws them at full size).
	ASSERT_NE(run.library.Exports().SetRenderInt, nullptr);
	run.library.Exports().SetRenderInt("worleytexturesize", 16);
	run.library.Exports().SetRenderInt("maximumcubemapresolution", 32);
	const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
	const float hours[] = {6.5f, 12.0f, 18.25f, 23.0f};
	for (int f = 0; f < 8; ++f)
	{
		session.SetTimeOfDay(hours[f / 2]);
		FrameTiming timing;
		EXPECT_EQ(session.DrawFrame(MakeTurningViewMatrix(7 - f), projection, timing), RESULT_DONE)
			<< "frame " << f;
	}
	// The noon sky was drawn over the host's black clear, unevenly.
	session.SetTimeOfDay(12.0f);
	FrameTiming timing;
	ASSERT_EQ(session.DrawFrame(MakeTurningViewMatrix(0), projection, timing), RESULT_DONE);
	// The host's own timestamps around the export saw the device work.
	EXPECT_GT(timing.gpuMilliseconds, 0.0);
	const std::vector<float> radiance = targets.ReadColour();
	const std::vector<unsigned char> picture = vulkan::ToneMap(radiance, vulkan::ChooseExposure(radiance));
	EXPECT_GT(vulkan::CountColours(picture), 16u);
	std::string why;
	EXPECT_TRUE(vulkan::WritePngFile("host-end-to-end.png", kSize, kSize, picture, why)) << why;

	// A record without a device draws nothing and says so.
	RenderFrameStruct frame = DescribeFrame(run.device, targets, 0, projection, projection, 100);
	frame.device = nullptr;
	EXPECT_EQ(run.library.Exports().RenderFrame2(&frame), RESULT_NOT_READY);

	EXPECT_EQ(session.Stop(), RESULT_DONE);
	// The plug-in's device memory went through the host's books.
	EXPECT_GT(run.memory.GetVideoBytesAllocatedTotal(), 0);
	run.Close();
	EXPECT_EQ(run.memory.GetCurrentVideoBytes(), 0);
	EXPECT_EQ(run.memory.GetLiveResourceCount(), 0u);
	for (const std::string &m : run.device.GetValidationMessages())
		ADD_FAILURE() << m;
}

// A host that records a frame while the device still runs the one before
// draws what a host that waits for each frame draws: what a frame writes
// from the CPU and the device reads is ringed, so no frame sees the next
// one's. The same turning frames with one and with two in flight.
TEST(HostEndToEnd, FramesInFlightDrawWhatWaitedFramesDraw)
{
	constexpr int kSize = 48, kFrames = 6;
	const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
	std::vector<float> pictures[2];
	for (int inFlight = 1; inFlight <= 2; ++inFlight)
	{
		test::HostRun run(true, kSize);
		ASSERT_TRUE(run.Ready()) << run.GetFailure();
		PluginSession &session = *run.session;
		run.library.Exports().SetRenderInt("worleytexturesize", 16);
		run.library.Exports().SetRenderInt("maximumcubemapresolution", 32);
		// The sky tables are made in the background: waited for, they are
		// the same in both runs whatever the machine's load.
		ASSERT_TRUE(session.SetWaitForBackgroundWork(true));
		session.SetTimeOfDay(15.0f);
		ASSERT_EQ(session.SetFramesInFlight(inFlight), inFlight);
		for (int f = 0; f < kFrames; ++f)
		{
			FrameTiming timing;
			ASSERT_EQ(session.DrawFrame(MakeTurningViewMatrix(kFrames - 1 - f), projection, timing), RESULT_DONE) << "frame " << f;
		}
		ASSERT_TRUE(session.FinishFrames());
		const std::vector<double> gpu = session.TakeFinishedGpuMilliseconds();
		if (inFlight > 1)
		{
			// Every frame's device time, once it finished.
			ASSERT_EQ(gpu.size(), size_t(kFrames));
			for (double ms : gpu)
				EXPECT_GT(ms, 0.0);
		}
		pictures[inFlight - 1] = run.targets->ReadColour();
		EXPECT_EQ(session.Stop(), RESULT_DONE);
		for (const std::string &m : run.device.GetValidationMessages())
			ADD_FAILURE() << m;
	}
	ASSERT_EQ(pictures[0].size(), size_t(kSize * kSize * 4));
	EXPECT_GT(vulkan::CountColours(vulkan::ToneMap(pictures[0], vulkan::ChooseExposure(pictures[0]))), 16u) << "no sky was drawn";
	EXPECT_EQ(pictures[0], pictures[1]);
}
