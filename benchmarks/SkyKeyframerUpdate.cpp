// One sky keyframer update per frame over a simulated day: the ring, its
// records, the lighting state and the CPU tables' progressive filling.
#include "Sky/SkyKeyframer.h"

#include <benchmark/benchmark.h>

namespace
{
	void SkyKeyframerUpdateOverADay(benchmark::State &state)
	{
		const int framesPerDay = int(state.range(0));
		vanto::sky::SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
		k.SetLatitudeRadians(0.8f);
		int frame = 0;
		k.SetTime(0.0f);
		k.Update();
		for (auto _ : state)
		{
			frame = (frame + 1) % framesPerDay;
			k.SetTime(float(frame) / float(framesPerDay));
			k.Update();
			benchmark::DoNotOptimize(k.GetLightingState());
		}
		state.SetItemsProcessed(state.iterations());
	}
}

// 60 frames a second over a 24-minute game day, and a slower day.
BENCHMARK(SkyKeyframerUpdateOverADay)->Arg(86400)->Arg(864000)->Unit(benchmark::kMicrosecond);
