/*
 * Times making, sizing and freeing a float vector whose allocator is given a null interface, at 64
 * and at 4,096 elements.
 */
#include "Base/MemoryInterfaceAllocator.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace vanto::base;

static void BM_VectorThroughDefaultInterface(benchmark::State &state)
{
	for (auto _ : state)
	{
		std::vector<float, MemoryInterfaceAllocator<float>> v(MemoryInterfaceAllocator<float>(nullptr));
		v.resize(size_t(state.range(0)));
		benchmark::DoNotOptimize(v.data());
	}
}
BENCHMARK(BM_VectorThroughDefaultInterface)->Arg(64)->Arg(4096);
