/*
 * Times solving and multiplying dynamically sized 64 × 64 matrices. The inputs come from fixed
 * seeds and are built before the timed loops.
 */
#include "Math/Matrix.h"
#include "Math/RandomNumberGenerator.h"
#include "Math/Vector.h"

#include <benchmark/benchmark.h>

using namespace vanto::math;

namespace
{
	// A well-conditioned n × n system: random entries with a dominant diagonal.
	Matrix RandomMatrix(unsigned n, int seed)
	{
		RandomNumberGenerator random;
		random.Seed(seed);
		Matrix m(n, n);
		// For n = 64 a diagonal entry is at least 63, while the other 63 entries of its row add up
		// to at most 63 in magnitude.
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < n; j++)
				m(i, j) = random.FRand(-1.f, 1.f) + (i == j ? float(n) : 0.f);
		return m;
	}
}

static void BM_Solve64(benchmark::State &state)
{
	const unsigned n = 64;
	Matrix a = RandomMatrix(n, 1);
	Vector b(n);
	for (unsigned i = 0; i < n; i++)
		b(i) = float(i);
	for (auto _ : state)
	{
		Vector x = a.Solve(b);
		benchmark::DoNotOptimize(x.values);
	}
}
BENCHMARK(BM_Solve64);

static void BM_Product64(benchmark::State &state)
{
	const unsigned n = 64;
	Matrix a = RandomMatrix(n, 2), b = RandomMatrix(n, 3), c(n, n);
	for (auto _ : state)
	{
		c.Product(a, b);
		benchmark::DoNotOptimize(c.values);
		// Makes the compiler treat the product's stored values as read, so the writes cannot be
		// dropped.
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_Product64);
