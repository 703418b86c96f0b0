// The render plug-in as celvane-host drives it: the built library opened
// with dlopen and used through its C interface alone, on a lavapipe device
// with validation on, eight small frames over the day, read back and
// tone-mapped as the host writes them.
#include "HostRun.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <gtest/gtest.h>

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
