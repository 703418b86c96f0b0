// CPU cloud density and optical-depth lookups through a 128 x 128 x 64 grid,
// the per-query cost of the layer's transmittance and lightning queries.
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/HumidityCloudNode.h"

#include <benchmark/benchmark.h>

using vanto::clouds::HumidityCloudNode;
using vanto::math::Vector3;

namespace
{
	// Metres, as the cloud layer passes them: base 3 km, 50 km wide, 5 km high.
	constexpr float Base = 3000.0f, Width = 50000.0f, Height = 5000.0f;

	// The node that the benchmarks query, with its humidity taken from the default callback.
	struct Grid
	{
		HumidityCloudNode node;
		Grid()
		{
			node.SetGridSize(128, 128, 64);
			node.SetNoiseResolution(32);
			node.SetNoiseOctaves(3);
			node.AddHumidityCallback(&vanto::clouds::GetDefaultHumidityCallback());
		}
	};

	// Built on the first call and then shared. Each benchmark calls this before its timed loop, so
	// construction is not part of the measurement.
	Grid &SharedGrid()
	{
		static Grid grid;
		return grid;
	}
}

static void DensityAtPositionAlongRay(benchmark::State &state)
{
	HumidityCloudNode &grid = SharedGrid().node;
	// The 128 samples climb from 3100 m to 3100 + 127 * 38 = 7926 m, so they stay between the
	// layer's base at 3000 m and its top at 8000 m.
	const Vector3 start(-20000.0f, -15000.0f, 3100.0f), step(310.0f, 230.0f, 38.0f);
	for (auto _ : state)
	{
		float sum = 0.0f;
		Vector3 p = start;
		for (int i = 0; i < 128; ++i)
		{
			sum += grid.GetDensityAtPosition(Base, Width, Height, p, 0.25f, 0.75f, 0.0f, 0.01f);
			p += step;
		}
		benchmark::DoNotOptimize(sum);
	}
	// Counts samples, not rays, so the reported rate is per density lookup.
	state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(DensityAtPositionAlongRay);

static void InterpolatedDensity(benchmark::State &state)
{
	HumidityCloudNode &grid = SharedGrid().node;
	float x = 0.0f;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(grid.GetInterpolatedDensity(x, 0.37f * x, 31.5f, 0.25f, 0.75f, 0.0f, 0.01f));
		// Moving x keeps the lookups from hitting one spot. It wraps at 128, the grid's size, so y
		// stays below 48.
		x += 0.61f;
		if (x > 128.0f)
			x -= 128.0f;
	}
}
BENCHMARK(InterpolatedDensity);

static void OpticalDepthAlongRay(benchmark::State &state)
{
	HumidityCloudNode &grid = SharedGrid().node;
	// Starts below the base and ends above the top at 8000 m, so the segment crosses the layer's
	// full height.
	const Vector3 start(-22000.0f, -18000.0f, 500.0f), end(21000.0f, 17000.0f, 8500.0f);
	for (auto _ : state)
		benchmark::DoNotOptimize(grid.GetOpticalDepthAlong(start, end, 0.25f, Base, Width, Height, 0.75f, 0.0f, 0.01f));
}
BENCHMARK(OpticalDepthAlongRay);

static void OpticalDepthToLight(benchmark::State &state)
{
	HumidityCloudNode &grid = SharedGrid().node;
	Vector3 light(0.3f, 0.4f, 0.866f);
	light.Normalise();
	// From 3500 m there are 4500 m left to the top, about 5200 m along this direction.
	const Vector3 position(1000.0f, -2000.0f, 3500.0f);
	for (auto _ : state)
		benchmark::DoNotOptimize(
			grid.GetOpticalDepthToLight(Base, Width, Height, position, light, 0.25f, 0.75f, 0.0f, 0.01f));
}
BENCHMARK(OpticalDepthToLight);
