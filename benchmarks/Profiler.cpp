#include "Base/DefaultProfiler.h"

#include <benchmark/benchmark.h>

using vanto::base::DefaultProfiler;

// Opening and closing a recorded scope: one lookup by the name's address.
static void BM_ProfilerScope(benchmark::State &state)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(3);
	profiler.StartFrame();
	for (auto _ : state)
	{
		profiler.Begin("scope");
		profiler.End();
	}
	profiler.EndFrame();
}
BENCHMARK(BM_ProfilerScope);
