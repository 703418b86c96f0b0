// The render plug-in as celvane-host drives it: the built library opened
// with dlopen and used through its C interface alone, on a lavapipe device
// with validation on, eight small frames over the day, read back and
// tone-mapped as the host writes them.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <gtest/gtest.h>

using namespace vanto;
using namespace vanto::host;

TEST(HostEndToEnd, EightFramesThroughTheCInterfaceDrawASkyAndLeaveNoGpuMemory)
{
	constexpr int kSize = 64;
	PluginLibrary library;
	std::string error;
	ASSERT_TRUE(library.Open(VANTO_PLUGIN_LIBRARY, error)) << error;
	vulkan::HeadlessDevice device(true);
	ASSERT_TRUE(device.IsValid()) << device.GetFailure();
	HostMemoryTracker memory;
	{
		HostTargets targets(device, kSize, kSize);
		ASSERT_TRUE(targets.IsValid()) << targets.GetFailure();
		PluginSession session(library.Exports(), device, targets, memory);
		ASSERT_TRUE(session.Start(VANTO_SHADER_BINARY_DIR, VANTO_DATA_DIR "/Textures", error)) << error;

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
		RenderFrameStruct frame = DescribeFrame(device, targets, 0, projection, projection, 100);
		frame.device = nullptr;
		EXPECT_EQ(library.Exports().RenderFrame2(&frame), RESULT_NOT_READY);

		EXPECT_EQ(session.Stop(), RESULT_DONE);
		// The plug-in's device memory went through the host's books.
		EXPECT_GT(memory.GetVideoBytesAllocatedTotal(), 0);
	}
	library.Close();
	EXPECT_EQ(memory.GetCurrentVideoBytes(), 0);
	EXPECT_EQ(memory.GetLiveResourceCount(), 0u);
	for (const std::string &m : device.GetValidationMessages())
		ADD_FAILURE() << m;
}
