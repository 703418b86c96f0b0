// One sky keyframer update per frame over a simulated day: the ring, its
// records, the lighting state and the CPU tables' progressive filling.
#include "Sky/SkyKeyframer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
	// A keyframer at the start of the benchmarks' day, updated once.
	void StartDay(vanto::sky::SkyKeyframer &k)
	{
		k.SetLatitudeRadians(0.8f);
		k.SetTime(0.0f);
		k.Update();
	}

	void SkyKeyframerUpdateOverADay(benchmark::State &state)
	{
		const int framesPerDay = int(state.range(0));
		vanto::sky::SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
		StartDay(k);
		int frame = 0;
		for (auto _ : state)
		{
			frame = (frame + 1) % framesPerDay;
			k.SetTime(float(frame) / float(framesPerDay));
			k.Update();
			benchmark::DoNotOptimize(k.GetLightingState());
		}
		state.SetItemsProcessed(state.iterations());
	}

	// The frames that step the ring beside the plain ones, at the default
	// table size: a step must cost about what a plain frame does, or the
	// game hitches once a subdivision.
	void SkyKeyframerStepAndPlainFrames(benchmark::State &state)
	{
		using Clock = std::chrono::steady_clock;
		const int framesPerDay = int(state.range(0));
		vanto::sky::SkyKeyframer k(nullptr, nullptr, 64, 128, 300.0f);
		StartDay(k);
		int frame = 0;
		std::vector<double> plain, step;
		plain.reserve(framesPerDay);
		for (auto _ : state)
		{
			frame = (frame + 1) % framesPerDay;
			k.SetTime(float(frame) / float(framesPerDay));
			const int before = k.GetSubdivisionNumber();
			const Clock::time_point start = Clock::now();
			k.Update();
			const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
			(k.GetSubdivisionNumber() != before ? step : plain).push_back(us);
			benchmark::DoNotOptimize(k.GetLightingState());
		}
		auto mean = [](const std::vector<double> &v) {
			double sum = 0.0;
			for (double x : v)
				sum += x;
			return v.empty() ? 0.0 : sum / double(v.size());
		};
		double median = 0.0;
		if (!plain.empty())
		{
			std::nth_element(plain.begin(), plain.begin() + plain.size() / 2, plain.end());
			median = plain[plain.size() / 2];
		}
		state.counters["plain_us"] = mean(plain);
		state.counters["plain_median_us"] = median;
		state.counters["step_us"] = mean(step);
		state.counters["steps"] = double(step.size());
		state.counters["step_per_plain_median"] = median > 0.0 ? mean(step) / median : 0.0;
		// The worst frame of either kind and how many frames pass 1.2 times the
		// median (on a busy machine some do for the scheduler's sake alone).
		double worst = 0.0;
		int over = 0;
		for (const std::vector<double> *v : {&plain, &step})
			for (double us : *v)
			{
				worst = std::max(worst, us);
				over += us > 1.2 * median ? 1 : 0;
			}
		state.counters["worst_per_plain_median"] = median > 0.0 ? worst / median : 0.0;
		state.counters["frames_over_1.2_median"] = double(over);
		state.SetItemsProcessed(state.iterations());
	}
}

// 60 frames a second over a 24-minute game day, and a slower day.
BENCHMARK(SkyKeyframerUpdateOverADay)->Arg(86400)->Arg(864000)->Unit(benchmark::kMicrosecond);
// A whole 24-minute day at 60 frames a second, each frame timed alone.
BENCHMARK(SkyKeyframerStepAndPlainFrames)->Arg(86400)->Iterations(86400)->Unit(benchmark::kMicrosecond);
