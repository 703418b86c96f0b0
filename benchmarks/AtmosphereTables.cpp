// Building the atmosphere model's density, light-path and black-body tables.
#include "Sky/AtmosphericScattering.h"

#include <benchmark/benchmark.h>

using namespace vanto::sky;

static void BM_BuildAtmosphereTables(benchmark::State &state)
{
	AtmosphericScattering model;
	model.SetIntegrationSteps(int(state.range(0)));
	const float4 wavelengths(630.0f, 540.0f, 450.0f, 0.0f);
	float thickness = 64.0f;
	for (auto _ : state)
	{
		// A changed thickness makes every table stale.
		thickness = thickness == 64.0f ? 65.0f : 64.0f;
		model.SetAtmosphereThicknessKm(thickness);
		benchmark::DoNotOptimize(model.GetDensityTable());
		benchmark::DoNotOptimize(model.GetLightPathTable());
		benchmark::DoNotOptimize(model.EnsureBlackBodyTable(wavelengths));
	}
}
BENCHMARK(BM_BuildAtmosphereTables)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond);
