// One full loss, inscatter and skylight integration over a grid of 64
// altitudes x 128 elevations x 64 distances, the size of the sky tables.
#include "Sky/AtmosphericScattering.h"
#include "support/AtmosphereFixture.h"

#include <benchmark/benchmark.h>
#include <cmath>

using namespace vanto::sky;
using vanto::crossplatform::vec3;

static void BM_LossInscatterSkylightGrid(benchmark::State &state)
{
	AtmosphericScattering model;
	const float4 wavelengths(630.0f, 540.0f, 450.0f, 0.0f);
	const HazeStruct haze = vanto::test::DefaultAir();
	const float4 irradiance(1.6f, 1.86f, 2.09f, 0.0f), ambient(0.0f, 0.0f, 0.0f, 0.0f);
	const vec3 moonColour(0.1f, 0.1f, 0.1f), sun(0.3f, 0.5f, 0.81f), moon(-0.5f, -0.6f, 0.62f);
	const vec3 overcast(0.0f, 2.0f, 1.0f);
	constexpr int kAltitudes = 64, kElevations = 128, kDistances = 64;
	constexpr float kMaxDistanceKm = 300.0f;
	for (auto _ : state)
	{
		float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
		for (int a = 0; a < kAltitudes; a++)
		{
			const float altitudeKm = 20.0f * float(a) / float(kAltitudes);
			for (int e = 0; e < kElevations; e++)
			{
				const float elevation = std::asin(2.0f * (float(e) + 0.5f) / float(kElevations) - 1.0f);
				for (int d = 0; d < kDistances; d++)
				{
					const float endKm = kMaxDistanceKm * float(d + 1) / float(kDistances);
					sum += model.GetLoss(altitudeKm, elevation, 0.0f, endKm, haze, true, 0, false, 0.0f);
					sum += model.GetInscatter(true, altitudeKm, elevation, 0.0f, endKm, irradiance, moonColour,
											  ambient, sun, moon, haze, wavelengths, overcast, true, 0);
					sum += model.GetSkylight(altitudeKm, elevation, 0.0f, endKm, irradiance, moonColour, ambient,
											 sun, moon, haze, wavelengths, overcast, true, 0);
				}
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * kAltitudes * kElevations * kDistances);
}
BENCHMARK(BM_LossInscatterSkylightGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

// The multiple-scattering table of one haze record, built anew each time (a
// new haze, as each new subdivision of the sky brings).
static void BM_MultipleScatteringTable(benchmark::State &state)
{
	AtmosphericScattering model;
	HazeStruct haze = vanto::test::DefaultAir();
	for (auto _ : state)
	{
		haze.haze += 0.01f;
		benchmark::DoNotOptimize(model.GetMultipleScattering(1.0f, 0.5f, haze));
	}
}
BENCHMARK(BM_MultipleScatteringTable)->Unit(benchmark::kMillisecond);
