// The sky keyframer's CPU tables as a game sees them: the per-frame update
// over a simulated day at several game speeds (mean, median and worst frame
// of the updating thread), the time from a reset to complete tables, and the
// cost of one table cell.
//
// Frame costs are the updating thread's own CPU time, so work handed to
// other threads is not counted against the frame (though on a busy machine
// it still slows the frame's core: the worst frame is mostly noise there, and
// the mean of the frames that step the ring says more). For instruction counts run
// the cell benchmark under callgrind, e.g.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*ComputeSkyCells*'
//     build/benchmarks/bench_SkyTables --benchmark_filter=SkyTableCells/4096/0
// and the difference between the 8192- and the 4096-cell runs over 8192 is
// the cost of a cell (the keyframer that supplies the parameters makes cells too).
#include "Sky/CpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

using namespace vanto::sky;

namespace
{
	double ThreadCpuMicroseconds()
	{
		timespec ts{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
	}

	double WallMilliseconds()
	{
		using namespace std::chrono;
		return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
	}

	// The tables a game starts with: the defaults of a new sequence (128 x 64 x 4 cells).
	void MakeDefaultSky(SkyKeyframer &k)
	{
		k.SetDefaults();
		k.SetLatitudeRadians(0.8f);
		k.SetStartDayNumber(172);
	}

	// Waits for tables being made off the updating thread, where the keyframer does that.
	template <typename K>
	void FinishTables(K &k)
	{
		if constexpr (requires { k.FinishTables(); })
			k.FinishTables();
	}

	// The default sky at a morning time with its tables complete.
	void StartDefaultSky(SkyKeyframer &k)
	{
		MakeDefaultSky(k);
		k.SetTime(0.3f);
		k.Update();
		FinishTables(k);
	}

	template <typename K>
	void SetTableThreads(K &k, int threads)
	{
		if constexpr (requires { k.SetTableThreads(threads); })
			k.SetTableThreads(threads);
	}

	// 60 frames a second at range(0) times real time, over range(1) thousandths of a day.
	void SkyUpdateOverADay(benchmark::State &state)
	{
		const double speed = double(state.range(0));
		const double daysPerFrame = speed / (86400.0 * 60.0);
		const int frames = int(double(state.range(1)) / 1000.0 / daysPerFrame);
		std::vector<double> cost, stepCost;
		cost.reserve(size_t(frames));
		for (auto _ : state)
		{
			SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
			MakeDefaultSky(k);
			k.SetTime(0.0f);
			k.Update();
			FinishTables(k);
			cost.clear();
			stepCost.clear();
			for (int frame = 1; frame <= frames; frame++)
			{
				k.SetTime(float(double(frame) * daysPerFrame));
				const int subdivision = k.GetSubdivisionNumber();
				const double t0 = ThreadCpuMicroseconds();
				k.Update();
				cost.push_back(ThreadCpuMicroseconds() - t0);
				// The frames that step the ring and fill a new record.
				if (k.GetSubdivisionNumber() != subdivision)
					stepCost.push_back(cost.back());
			}
			FinishTables(k);
		}
		std::vector<double> sorted = cost;
		std::sort(sorted.begin(), sorted.end());
		double sum = 0.0;
		for (double c : cost)
			sum += c;
		const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
		const double worst = sorted.empty() ? 0.0 : sorted.back();
		state.counters["frames"] = double(cost.size());
		state.counters["mean_us"] = cost.empty() ? 0.0 : sum / double(cost.size());
		state.counters["median_us"] = median;
		state.counters["p999_us"] = sorted.empty() ? 0.0 : sorted[sorted.size() * 999 / 1000];
		state.counters["worst_us"] = worst;
		state.counters["worst_over_median"] = median > 0.0 ? worst / median : 0.0;
		double stepSum = 0.0;
		for (double c : stepCost)
			stepSum += c;
		const double stepMean = stepCost.empty() ? 0.0 : stepSum / double(stepCost.size());
		const size_t plainFrames = cost.size() - stepCost.size();
		const double plainMean = plainFrames > 0 ? (sum - stepSum) / double(plainFrames) : 0.0;
		state.counters["steps"] = double(stepCost.size());
		state.counters["step_mean_us"] = stepMean;
		// The frames that do not step the ring, and what a step costs against them.
		state.counters["plain_mean_us"] = plainMean;
		state.counters["step_over_plain"] = plainMean > 0.0 ? stepMean / plainMean : 0.0;
	}

	// From a reset to complete tables on 1 and on 4 threads, taken in turn in
	// the same run: how long the update blocks its thread, how long until the
	// three slots hold what they should, and the rebuild's ratio of 4 threads to 1.
	void SkyTablesResetToComplete(benchmark::State &state)
	{
		SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
		StartDefaultSky(k);
		double blocked = 0.0, worstBlocked = 0.0, cpu = 0.0, worstCpu = 0.0, rebuild[2] = {0.0, 0.0};
		for (auto _ : state)
			for (int run = 0; run < 2; run++)
			{
				SetTableThreads(k, run == 0 ? 1 : 4);
				k.Reset();
				const double w0 = WallMilliseconds(), c0 = ThreadCpuMicroseconds();
				k.Update();
				const double w1 = WallMilliseconds(), c1 = ThreadCpuMicroseconds();
				cpu += (c1 - c0) * 1e-3;
				worstCpu = std::max(worstCpu, (c1 - c0) * 1e-3);
				FinishTables(k);
				blocked += w1 - w0;
				worstBlocked = std::max(worstBlocked, w1 - w0);
				rebuild[run] += WallMilliseconds() - w0;
			}
		const double n = 2.0 * double(state.iterations());
		state.counters["update_ms"] = blocked / n;
		state.counters["worst_update_ms"] = worstBlocked;
		state.counters["rebuild_1_thread_ms"] = 2.0 * rebuild[0] / n;
		state.counters["rebuild_4_threads_ms"] = 2.0 * rebuild[1] / n;
		state.counters["four_over_one"] = rebuild[0] > 0.0 ? rebuild[1] / rebuild[0] : 0.0;
		// The update's own CPU time: on a busy machine its wall time also counts waits for a core.
		state.counters["update_cpu_ms"] = cpu / n;
		state.counters["worst_update_cpu_ms"] = worstCpu;
	}

	// The update of the frame after an atmosphere setting changes (its light
	// paths are made again) against a plain frame's, in the same run.
	void SkySettingsChangeFrame(benchmark::State &state)
	{
		SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
		StartDefaultSky(k);
		double plain = 0.0, change = 0.0;
		int flip = 0;
		for (auto _ : state)
		{
			double c0 = ThreadCpuMicroseconds();
			k.Update();
			plain += ThreadCpuMicroseconds() - c0;
			k.GetAtmosphere().SetAtmosphereThicknessKm(++flip % 2 ? 90.0f : 100.0f);
			c0 = ThreadCpuMicroseconds();
			k.Update();
			change += ThreadCpuMicroseconds() - c0;
			FinishTables(k);
		}
		const double n = double(state.iterations());
		state.counters["plain_us"] = plain / n;
		state.counters["change_us"] = change / n;
		state.counters["change_over_plain"] = plain > 0.0 ? change / plain : 0.0;
	}

	// range(0) cells of one slot made on one thread, range(1) 0: directly with
	// the keyframer's model (MakeSkyTables), 1: in the background with the
	// generator's own model as the keyframer's update does it (QueueSkyTables),
	// including whatever that model prepares per slot.
	void SkyTableCells(benchmark::State &state)
	{
		SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
		StartDefaultSky(k);
		SkyGeneratorParameters p;
		AtmosphereTables tables;
		InfraredParameters infrared;
		k.GetSubdivisionTableParameters(p, tables, infrared, 0);
		const int cells = int(state.range(0));
		const bool background = state.range(1) != 0;
		CpuSkyGenerator g(nullptr);
		SetTableThreads(g, 1);
		auto make = [&] {
			if constexpr (requires { g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), p); })
			{
				if (background)
				{
					g.QueueSkyTables(k.GetColourWavelengthsNm(), 0, k.GetAtmosphere(), p);
					g.FinishTables();
					return;
				}
			}
			g.MakeSkyTables(nullptr, k.GetColourWavelengthsNm(), 0, &k.GetAtmosphere(), p, tables, infrared);
		};
		// The model's own tables are made once, not per slot.
		p.fillLimit = 1;
		p.keyframeChecksum = 1;
		make();
		p.fillLimit = cells;
		for (auto _ : state)
		{
			// A new slot: new keyframe, the sun a little further on.
			p.keyframeChecksum++;
			p.directionToSun.x += 1e-4f;
			make();
			benchmark::DoNotOptimize(g.GetLossTable(0).GetDataPointer());
		}
		state.counters["cells"] = double(cells) * double(state.iterations());
		// Per cell of wall time: the background's cells are made on another thread.
		state.counters["per_cell"] = benchmark::Counter(double(cells) * double(state.iterations()),
														benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
}

BENCHMARK(SkyUpdateOverADay)->Args({1, 100})->Args({60, 1000})->Args({1000, 1000})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SkyTablesResetToComplete)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SkySettingsChangeFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SkyTableCells)->Args({4096, 0})->Args({4096, 1})->Args({8192, 0})->Args({8192, 1})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
