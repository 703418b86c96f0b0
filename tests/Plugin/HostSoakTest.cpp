// A run of still frames through the plug-in's C interface, as a host draws
// them: after the first frames have made what the view needs, a frame makes
// nothing more, so the process neither maps new code (a driver that JIT-
// compiles, as lavapipe does, maps code for every shader it compiles) nor
// grows.
#include "HostRun.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/ResidentMemory.h"

#include <gtest/gtest.h>

using namespace vanto;
using namespace vanto::host;

namespace
{
	// The process's anonymous memory (resident or swapped out) is held flat,
	// except under AddressSanitizer, which holds freed memory back in
	// quarantine (up to 256 MB) and maps shadow memory as the heap is
	// touched: it climbs there without a leak, so only the code is held flat.
#if defined(__SANITIZE_ADDRESS__)
	constexpr bool kProcessMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
	constexpr bool kProcessMemoryIsMeaningful = false;
#else
	constexpr bool kProcessMemoryIsMeaningful = true;
#endif
#else
	constexpr bool kProcessMemoryIsMeaningful = true;
#endif

	constexpr int kWarmUpFrames = 50;
	constexpr int kMeasuredFrames = 100;
	// A shader lavapipe compiles maps tens of KB of code and keeps far more
	// beside it: four a frame grew the process by 1.4 MB a frame. Over a
	// hundred frames neither may grow by more than a late allocation or two.
	constexpr size_t kCodeGrowthBound = 1u << 20;
	constexpr size_t kAnonymousGrowthBound = 8u << 20;
}

TEST(HostSoak, StillFramesMapNoNewCodeAndKeepTheirMemoryFlat)
{
	test::HostRun run(false, 16);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	PluginSession &session = *run.session;
	session.SetTimeOfDay(12.0f);
	// The clouds are drawn into the faces of a cube around the camera, as
	// large as this allows whatever the view's size: small faces keep the
	// frames cheap and run every pass all the same.
	run.library.Exports().SetRenderInt("maximumcubemapresolution", 32);
	// Likewise the smallest Worley volume, made once in the first frame.
	run.library.Exports().SetRenderInt("worleytexturesize", 16);

	const Matrix view = MakeTurningViewMatrix(0);
	const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
	auto draw = [&](int frames) {
		for (int f = 0; f < frames; ++f)
		{
			FrameTiming timing;
			ASSERT_EQ(session.DrawFrame(view, projection, timing), RESULT_DONE) << "frame " << f;
		}
	};
	draw(kWarmUpFrames);
	if (testing::Test::HasFatalFailure())
		return;
	const size_t codeBefore = ReadAnonymousCodeBytes();
	const size_t anonymousBefore = ReadAnonymousBytes();
	const int videoBefore = run.memory.GetCurrentVideoBytes();
	draw(kMeasuredFrames);
	const size_t codeAfter = ReadAnonymousCodeBytes();
	const size_t anonymousAfter = ReadAnonymousBytes();

	EXPECT_LE(codeAfter, codeBefore + kCodeGrowthBound) << "JIT code grew from " << codeBefore << " to " << codeAfter << " bytes";
	if (kProcessMemoryIsMeaningful)
	{
		EXPECT_LE(anonymousAfter, anonymousBefore + kAnonymousGrowthBound)
			<< "anonymous memory grew from " << anonymousBefore << " to " << anonymousAfter << " bytes";
	}
	EXPECT_EQ(run.memory.GetCurrentVideoBytes(), videoBefore);
	EXPECT_EQ(session.Stop(), RESULT_DONE);
}
