// The 2D cloud layer's direct light, worked out once a frame from the sky:
// the single value above the viewer that the whole sheet once took, beside
// the table over the light's elevation that lets each point of the sheet
// take its own (dusk and dawn), both over a day in one run.
#include "Clouds/Cloud2DDirectLight.h"
#include "Sky/SkyKeyframer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
	void Cloud2DDirectLightOncePerFrame(benchmark::State &state)
	{
		using Clock = std::chrono::steady_clock;
		constexpr int kFramesPerDay = 2000;
		constexpr float kCloudBaseKm = 8.0f;
		vanto::sky::SkyKeyframer sky(nullptr, nullptr, 32, 32, 300.0f);
		sky.SetLatitudeRadians(0.8f);
		sky.SetTime(0.0f);
		sky.Update();
		vanto::clouds::Cloud2DDirectLightTable table;
		double single = 0.0, tabled = 0.0;
		int frame = 0;
		for (auto _ : state)
		{
			state.PauseTiming();
			frame = (frame + 1) % kFramesPerDay;
			sky.SetTime(float(frame) / float(kFramesPerDay));
			sky.Update();
			state.ResumeTiming();
			const Clock::time_point a = Clock::now();
			benchmark::DoNotOptimize(sky.GetDirectLight(kCloudBaseKm));
			const Clock::time_point b = Clock::now();
			vanto::clouds::MakeCloud2DDirectLightTable(sky, kCloudBaseKm, table);
			benchmark::DoNotOptimize(table.texels.data());
			const Clock::time_point c = Clock::now();
			single += std::chrono::duration<double, std::micro>(b - a).count();
			tabled += std::chrono::duration<double, std::micro>(c - b).count();
		}
		const double n = double(state.iterations());
		state.counters["above_viewer_us"] = single / n;
		state.counters["table_us"] = tabled / n;
		state.counters["table_over_single"] = single > 0.0 ? tabled / single : 0.0;
	}
}

BENCHMARK(Cloud2DDirectLightOncePerFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);
