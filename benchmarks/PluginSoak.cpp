// A long run of the render plug-in as a host drives it: the built library
// opened with dlopen, 64 x 64 frames on a lavapipe device (validation off),
// the time of day turning once round over the run or held still. Prints the
// process's memory every 100 frames; a frame that leaks shows as
// a steady climb of its anonymous memory (resident or swapped out). Run by hand:
//   bench_PluginSoak --benchmark_filter=Day/2000/0 (2,000 frames over a day)
//   bench_PluginSoak --benchmark_filter=Still      (time and view held still)
// The second argument, when not 0, bounds the cube faces the clouds are
// drawn into and takes the smallest Worley volume: Day/2000/32 is the long
// run for a busy machine, Day/300/32 cheap enough for a sanitizer build and
// Day/20/32 for Valgrind (runs of fewer than 100 frames print every frame;
// scripts/valgrind-soak.supp holds what Valgrind reports of the loader and
// the driver).
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/CelvaneHost/ResidentMemory.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace vanto;
using namespace vanto::host;

namespace
{
	constexpr int kSize = 64;
	constexpr int kReportEvery = 100;

	double Megabytes(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

	void Soak(benchmark::State &state, bool dayTurns)
	{
		const int frames = int(state.range(0));
		const int cubeResolution = int(state.range(1));
		const int reportEvery = frames < kReportEvery ? 1 : kReportEvery;
		PluginLibrary library;
		std::string error;
		if (!library.Open(VANTO_PLUGIN_LIBRARY, error))
		{
			state.SkipWithError(error.c_str());
			return;
		}
		vulkan::HeadlessDevice device(false);
		if (!device.IsValid())
		{
			state.SkipWithError(device.GetFailure().c_str());
			return;
		}
		HostMemoryTracker memory;
		HostTargets targets(device, kSize, kSize);
		PluginSession session(library.Exports(), device, targets, memory);
		if (!targets.IsValid() || !session.Start(VANTO_SHADER_BINARY_DIR, VANTO_TEXTURE_DIR, error))
		{
			state.SkipWithError(error.empty() ? targets.GetFailure().c_str() : error.c_str());
			return;
		}
		if (cubeResolution > 0)
		{
			library.Exports().SetRenderInt("maximumcubemapresolution", cubeResolution);
			// Likewise the smallest Worley volume: at the default size its
			// generation is most of a first frame on lavapipe, hours under Valgrind.
			library.Exports().SetRenderInt("worleytexturesize", 16);
		}
		const Matrix view = MakeTurningViewMatrix(0);
		const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
		size_t anonymousAt200 = 0, anonymous = 0;
		for (auto _ : state)
		{
			session.SetTimeOfDay(12.0f);
			for (int f = 1; f <= frames; ++f)
			{
				if (dayTurns)
					session.SetTimeOfDay(24.0f * float(f) / float(frames));
				FrameTiming timing;
				if (session.DrawFrame(view, projection, timing) != RESULT_DONE)
				{
					state.SkipWithError(("frame " + std::to_string(f) + " was not drawn").c_str());
					return;
				}
				if (f % reportEvery != 0)
					continue;
				anonymous = ReadAnonymousBytes();
				if (f == 200)
					anonymousAt200 = anonymous;
				std::printf("frame %5d: resident %7.1f MB, anonymous (resident or swapped) %7.1f MB, anonymous code %6.1f MB, GPU booked %.1f MB\n",
							f, Megabytes(ReadResidentBytes()), Megabytes(anonymous), Megabytes(ReadAnonymousCodeBytes()),
							Megabytes(size_t(memory.GetCurrentVideoBytes())));
				std::fflush(stdout);
			}
		}
		state.counters["anonymous_MB_at_200"] = Megabytes(anonymousAt200);
		state.counters["anonymous_MB_at_end"] = Megabytes(anonymous);
		if (anonymousAt200 > 0)
			state.counters["growth_after_200_pct"] = 100.0 * (double(anonymous) - double(anonymousAt200)) / double(anonymousAt200);
	}

	void BM_SoakDay(benchmark::State &state) { Soak(state, true); }
	void BM_SoakStill(benchmark::State &state) { Soak(state, false); }
}

BENCHMARK(BM_SoakDay)->Args({2000, 0})->Args({2000, 32})->Args({300, 32})->Args({20, 32})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SoakStill)->Args({500, 0})->Iterations(1)->Unit(benchmark::kSecond);
