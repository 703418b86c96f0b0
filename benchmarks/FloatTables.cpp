// Lookups into the sky's float4 tables and half-float packing: both run per
// cell when the CPU sky tables are built and read.
#include "Sky/HalfFloat.h"
#include "Sky/Texture3D4.h"

#include <benchmark/benchmark.h>

namespace
{
	using vanto::sky::float4;

	void Trilinear(benchmark::State &state)
	{
		vanto::sky::Texture3D4 table(nullptr, true);
		table.Resize(32, 128, 64, false, false, float4(0, 0, 0, 0));
		float4 *v = table.GetDataPointer();
		for (int i = 0; i < table.GetNumValues(); i++)
			v[i] = float4(float(i), 1.0f, 2.0f, 3.0f);
		float u = 0.0f;
		for (auto _ : state)
		{
			u += 0.000731f;
			if (u > 1.0f)
				u -= 1.0f;
			benchmark::DoNotOptimize(table.Trilinear(u, 1.0f - u, u * 0.5f));
		}
	}
	BENCHMARK(Trilinear);

	void FloatToHalf(benchmark::State &state)
	{
		float f = 1.0e-6f;
		for (auto _ : state)
		{
			f *= 1.0001f;
			if (f > 60000.0f)
				f = 1.0e-6f;
			benchmark::DoNotOptimize(vanto::sky::FloatToHalf(f));
		}
	}
	BENCHMARK(FloatToHalf);
}
