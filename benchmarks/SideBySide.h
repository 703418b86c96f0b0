#pragma once
// What the benchmarks that compare two configurations in one run share: the
// skip when there is no device, and the report of each configuration's mean
// and of their ratio (a ratio holds on a noisy machine; an absolute time does not).
#include "support/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

namespace vanto::test
{
	// True, and the benchmark marked skipped, when the rig has no device.
	inline bool SkipWithoutDevice(benchmark::State &state, const HeadlessPlatform &rig)
	{
		if (rig.IsValid())
			return false;
		state.SkipWithError("no Vulkan device");
		return true;
	}

	// Each iteration measures the first configuration, then the second, and
	// adds each measure to its sum; the iteration is timed by the first
	// (its measure times toSeconds).
	template <class First, class Second>
	void MeasureInTurn(benchmark::State &state, First first, Second second, double &firstSum, double &secondSum, double toSeconds = 1.0)
	{
		for (auto _ : state)
		{
			const double a = first();
			const double b = second();
			firstSum += a;
			secondSum += b;
			state.SetIterationTime(toSeconds * a);
		}
	}

	// Sums over the run of a base and a compared configuration, reported as
	// means per iteration times scale (e.g. 1000 for seconds to ms) and as compared / base.
	inline void ReportSideBySide(benchmark::State &state, const char *baseName, double baseSum, const char *comparedName,
								 double comparedSum, const char *ratioName, double scale = 1.0)
	{
		const double n = double(state.iterations());
		state.counters[baseName] = scale * baseSum / n;
		state.counters[comparedName] = scale * comparedSum / n;
		state.counters[ratioName] = baseSum > 0.0 ? comparedSum / baseSum : 0.0;
	}
}
