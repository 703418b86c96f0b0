/*
 * Checks the lattice noise of Noise3D, CloudNoise3D and Noise2D against values worked out
 * independently. For the 3D generators, ReferenceTable rebuilds from a seed the entries a table
 * must hold, and expected values are summed from it in double precision, by ReferenceNoise3D for
 * plain noise and inline for animated noise. Most tests call Init several times on one object, so
 * table, generation count and grid size carry over from step to step and the order of statements
 * matters.
 */
#include "Clouds/CloudNoise3D.h"
#include "Math/Noise2D.h"
#include "Math/NoiseFilter.h"
#include "Math/RandomNumberGenerator.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vanto::clouds;

namespace
{
	// The table a generator must hold: uniform draws in table order after seeding.
	std::vector<double> ReferenceTable(int seed, int count)
	{
		// A fresh generator per call makes the result depend on the seed alone; one draw taken out
		// of order would shift every later entry.
		vanto::math::RandomNumberGenerator random(nullptr);
		random.Seed(seed);
		std::vector<double> table{};
		table.resize(size_t(count));
		for (double &v : table)
			v = random.FRand(0.0f, 1.0f);
		return table;
	}

	// Value noise written out directly, in double precision, for non-negative coordinates.
	double ReferenceNoise3D(const std::vector<double> &t, int n, int octaves, double persistence, double x, double y,
							double z)
	{
		// x varies fastest, then y, then z. The remainder wraps the upper neighbour: with n = 8, i
		// = 8 reads entry 0. A negative index would stay negative here, hence the limit on
		// coordinates.
		auto at = [&](long i, long j, long k) { return t[size_t(i % n + ((j % n) + (k % n) * n) * n)]; };
		double sum = 0, weight = 0, amplitude = 0.5;
		double px = x * n, py = y * n, pz = z * n;
		for (int o = 0; o < octaves; ++o)
		{
			// Truncation equals floor only from zero upwards. For x = 2.3 and n = 8, px is 18.4,
			// so i is 18 (entry 2 after wrapping) and fx is 0.4.
			const long i = long(px), j = long(py), k = long(pz);
			const double fx = px - i, fy = py - j, fz = pz - k;
			double v = 0;
			for (int c = 0; c < 8; ++c)
			{
				// The three bits of c pick a cell corner: c = 5 gives dx = 1, dy = 0, dz = 1. The
				// eight weights add up to 1.
				const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
				v += at(i + dx, j + dy, k + dz) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
			}
			sum += v * amplitude;
			weight += amplitude;
			amplitude *= persistence;
			px *= 2;
			py *= 2;
			pz *= 2;
		}
		// Dividing by the summed amplitudes keeps the result within the range of the table,
		// whatever the octaves and persistence.
		return sum / weight;
	}
}

TEST(Noise3D, RefillsOnlyWhenSizeOrSeedChanges)
{
	Noise3D noise(nullptr);
	EXPECT_EQ(noise.GetGeneration(), 0);
	EXPECT_EQ(noise.GetValues(), nullptr);
	noise.Init(8, 1, 3, 0.5f);
	EXPECT_EQ(noise.GetGeneration(), 1);
	// A copy of all 8 * 8 * 8 entries, because later Init calls refill the table behind the
	// pointer.
	const std::vector<float> first(noise.GetValues(), noise.GetValues() + 512);
	// Octaves and persistence only affect evaluation, so they change while the generation stays at
	// 1.
	noise.Init(8, 1, 4, 0.7f);
	EXPECT_EQ(noise.GetGeneration(), 1);
	EXPECT_EQ(noise.GetOctaves(), 4);
	EXPECT_FLOAT_EQ(noise.GetPersistence(), 0.7f);
	noise.Init(8, 2, 3, 0.5f);
	EXPECT_EQ(noise.GetGeneration(), 2);
	EXPECT_NE(std::vector<float>(noise.GetValues(), noise.GetValues() + 512), first);
	// Returning to seed 1 must reproduce the first table exactly, without traces of seed 2.
	noise.Init(8, 1, 3, 0.5f);
	EXPECT_EQ(std::vector<float>(noise.GetValues(), noise.GetValues() + 512), first);
}

TEST(Noise3D, TableGrowsAndIsKeptWhenSmaller)
{
	Noise3D noise(nullptr);
	noise.Init(16, 1, 3, 0.5f);
	EXPECT_EQ(noise.GetCapacity(), 4096);
	EXPECT_EQ(noise.GetMemoryUsage(), 4u * 4096u + 40u);
	const float *table = noise.GetValues();
	// This entry lies beyond the 512 that the smaller lattice uses, so it shows whether the refill
	// stays within its own part.
	const float last = table[4095];
	noise.Init(8, 5, 3, 0.5f);
	EXPECT_EQ(noise.GetCapacity(), 4096);
	// The checks below read through the old pointer, which is valid only because the storage was
	// not reallocated.
	EXPECT_EQ(noise.GetValues(), table);
	const std::vector<double> expected = ReferenceTable(5, 512);
	for (int i = 0; i < 512; ++i)
		ASSERT_EQ(table[i], float(expected[size_t(i)])) << i;
	EXPECT_EQ(table[4095], last);
}

TEST(Noise3D, ValuesMatchDirectComputation)
{
	Noise3D noise(nullptr);
	const int n = 8, seed = 17;
	const std::vector<double> table = ReferenceTable(seed, n * n * n);
	struct Case
	{
		int octaves;
		float persistence;
	} cases[] = {{1, 0.5f}, {3, 0.5f}, {5, 0.8f}};
	// The points cover a lattice point, a cell interior, a cell that wraps (0.999 * 8 = 7.992,
	// whose upper neighbour is entry 0) and coordinates beyond one period.
	const float points[][3] = {{0.0f, 0.0f, 0.0f}, {0.13f, 0.77f, 0.41f}, {0.999f, 0.5f, 0.01f}, {2.3f, 1.6f, 0.2f}};
	for (const Case &c : cases)
	{
		// Size and seed stay the same, so one reference table serves all the cases.
		noise.Init(n, seed, c.octaves, c.persistence);
		for (const auto &p : points)
			EXPECT_NEAR(noise.GetValue(p[0], p[1], p[2]),
						ReferenceNoise3D(table, n, c.octaves, c.persistence, p[0], p[1], p[2]), 2e-6)
				<< c.octaves << " octaves at " << p[0] << "," << p[1] << "," << p[2];
	}
}

TEST(Noise3D, LatticePointsPeriodAndOctaveWeights)
{
	Noise3D noise(nullptr);
	noise.Init(8, 3, 1, 0.5f);
	// Stays usable after the next Init, which changes only the octave count and so does not refill
	// the table.
	const float *t = noise.GetValues();
	// One octave at a lattice point returns the entry itself.
	EXPECT_EQ(noise.GetValue(2.0f / 8, 5.0f / 8, 7.0f / 8), t[2 + (5 + 7 * 8) * 8]);
	// Period 1 in every direction.
	noise.Init(8, 3, 3, 0.5f);
	EXPECT_NEAR(noise.GetValue(1.3f, 0.25f, 0.6f), noise.GetValue(0.3f, 0.25f, 0.6f), 1e-5f);
	EXPECT_NEAR(noise.GetValue(0.3f, 1.25f, 0.6f), noise.GetValue(0.3f, 0.25f, 0.6f), 1e-5f);
	// Negative coordinates wrap with the power-of-two period.
	EXPECT_NEAR(noise.GetValue(-0.75f, 0.25f, 0.5f), noise.GetValue(0.25f, 0.25f, 0.5f), 1e-5f);
	// Three octaves at a lattice point of all three: weights 0.5, 0.25, 0.125 (sum 0.875).
	const float v0 = t[1 + (2 + 3 * 8) * 8], v1 = t[2 + (4 + 6 * 8) * 8], v2 = t[4 + (0 + 4 * 8) * 8];
	// Doubling takes (1, 2, 3) to (2, 4, 6) and then to (4, 8, 12), which wraps to (4, 0, 4);
	// these are the entries v0, v1 and v2.
	EXPECT_NEAR(noise.GetValue(1.0f / 8, 2.0f / 8, 3.0f / 8), (0.5f * v0 + 0.25f * v1 + 0.125f * v2) / 0.875f, 1e-6f);
}

TEST(Noise3D, TexelCentresFollowTheGrid)
{
	Noise3D noise(nullptr);
	noise.Init(8, 2, 2, 0.5f);
	noise.SetGridSize(16, 32, 4);
	EXPECT_EQ(noise.GetValueAtTexel(3, 5, 1), noise.GetValue(3.5f / 16, 5.5f / 32, 1.5f / 4));
	// The overload with two coordinates yields zero on a 3D generator.
	EXPECT_EQ(noise.GetValue(0.5f, 0.5f), 0.0f);
}

TEST(Noise3D, UnusableStatesGiveZeroNotACrash)
{
	Noise3D noise(nullptr);
	EXPECT_EQ(noise.GetValue(0.5f, 0.5f, 0.5f), 0.0f); // before Init
	noise.Init(0, 1, 3, 0.5f);
	EXPECT_EQ(noise.GetValue(0.5f, 0.5f, 0.5f), 0.0f); // empty lattice
	noise.Init(8, 1, 0, 0.5f);
	EXPECT_EQ(noise.GetValue(0.5f, 0.5f, 0.5f), 0.0f); // no octaves: not 0/0
	noise.Init(8, 1, 3, 0.5f);
	// Far coordinates keep their period instead of overflowing the index.
	EXPECT_NEAR(noise.GetValue(3e9f, -3e9f, 1e30f), noise.GetValue(0.0f, 0.0f, 0.0f), 1e-6f);
	noise.GetValue(NAN, 0.5f, 0.5f);									// a NaN coordinate reads a valid entry
	// The capture has to exist before the rejected Init, which writes its message to std::cerr.
	vanto::test::StreamCapture capture(std::cerr);
	noise.Init(-4, 1, 3, 0.5f);
	// A rejected size leaves the previous lattice of 8 in place.
	EXPECT_EQ(noise.GetSize(), 8);
	EXPECT_NE(capture.str().find("Noise size -4 is outside [0, 1024]"), std::string::npos);
}

TEST(CloudNoise3D, AnimatedValueRepeatsWithPhaseAndMatchesDirectComputation)
{
	CloudNoise3D noise(nullptr);
	const int n = 8, seed = 9;
	noise.Init(n, seed, 4, 0.6f);
	noise.SetGridSize(32, 32, 16);
	for (float phase : {0.0f, 0.3f, 0.71f})
		for (int octaves : {1, 4})
		{
			// The grid size set above has to outlast these calls, since the direct computation
			// below relies on its 16 / 32 depth ratio.
			noise.Init(n, seed, octaves, 0.6f);
			EXPECT_NEAR(noise.GetAnimatedValue(0.2f, 0.4f, 0.3f, phase), noise.GetAnimatedValue(0.2f, 0.4f, 0.3f, phase + 1.0f),
						2e-4f);
		}

	// Direct computation: centred trilinear sample of the table, then cosines summed over octaves.
	noise.Init(n, seed, 3, 0.6f);
	const std::vector<double> t = ReferenceTable(seed, n * n * n);
	auto at = [&](long i, long j, long k) {
		// Adding n before the second remainder makes negative indices wrap too: -1 becomes 7 for n
		// = 8.
		auto w = [&](long v) { return ((v % n) + n) % n; };
		return t[size_t(w(i) + (w(j) + w(k) * n) * n)];
	};
	const double x = 0.37, y = 0.81, z = 0.22, phase = 0.15;
	// Gives 10.96, 14.48 and 0.88 in lattice cells. The added 1 in x and y is a whole period and
	// leaves the wrapped entries unchanged; z is scaled by grid depth over width.
	double p[3] = {(1 + x) * n, (1 + y) * n * 32 / 32, z * n * 16 / 32};
	double sum = 0, weight = 0, amplitude = 0.5, ph = phase;
	for (int o = 0; o < 3; ++o)
	{
		double q[3], f[3];
		long c[3];
		for (int a = 0; a < 3; ++a)
		{
			// Entries sit at cell centres, so half a cell comes off first: 10.96 becomes 10.46,
			// entry 10 with fraction 0.46.
			q[a] = p[a] - 0.5;
			c[a] = long(std::floor(q[a]));
			f[a] = q[a] - c[a];
		}
		double v = 0;
		for (int m = 0; m < 8; ++m)
		{
			const int dx = m & 1, dy = (m >> 1) & 1, dz = (m >> 2) & 1;
			v += at(c[0] + dx, c[1] + dy, c[2] + dz) * (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) *
				 (dz ? f[2] : 1 - f[2]);
		}
		sum += amplitude * std::cos(2 * M_PI * (v + ph));
		weight += amplitude;
		amplitude *= 0.6;
		for (double &a : p)
			a *= 2;
		// Phase counts turns and doubles with each octave, so a shift of 1 becomes 2, then 4:
		// still whole turns, which is why the animation repeats.
		ph *= 2;
	}
	EXPECT_NEAR(noise.GetAnimatedValue(float(x), float(y), float(z), float(phase)), sum / weight, 2e-5);
}

TEST(CloudNoise3D, AnimatedValueStaysWithinMinusOneToOne)
{
	CloudNoise3D noise(nullptr);
	noise.Init(16, 4, 5, 0.9f);
	noise.SetGridSize(64, 64, 32);
	for (int s = 0; s < 200; ++s)
	{
		// The result is a weighted mean of cosines, so the bounds are tested without tolerance; y
		// starts at -1 to include negative coordinates.
		const float v = noise.GetAnimatedValue(s * 0.013f, s * 0.029f - 1.0f, s * 0.007f, s * 0.01f);
		ASSERT_GE(v, -1.0f);
		ASSERT_LE(v, 1.0f);
	}
}

namespace
{
	// Squaring changes any value other than 0 and 1, so a filter that was not applied would show.
	class Square : public NoiseFilter
	{
	public:
		float Filter(float v) const override { return v * v; }
	};
}

TEST(Noise2D, CosineInterpolationOctavesFilterAndMemory)
{
	Noise2D noise(nullptr);
	noise.Init(64, 7, 1, 0.5f);
	// 64 * 64 floats of 4 bytes make 16384, plus 40.
	EXPECT_EQ(noise.GetMemoryUsage(), 16424u);
	EXPECT_EQ(noise.GetGeneration(), 1);
	noise.Init(64, 7, 1, 0.5f);
	EXPECT_EQ(noise.GetGeneration(), 2); // every Init refills

	const float *t = noise.GetValues();
	EXPECT_EQ(noise.GetValue(5.0f / 64, 9.0f / 64), t[5 + 9 * 64]);
	// Halfway between two entries the cosine weight is exactly one half.
	EXPECT_NEAR(noise.GetValue(5.5f / 64, 9.0f / 64), 0.5f * (t[5 + 9 * 64] + t[6 + 9 * 64]), 1e-6f);
	// A quarter of the way the weight is (1 - cos(pi/4)) / 2.
	const double s = (1 - std::cos(M_PI / 4)) / 2;
	// Here s is about 0.146, where linear interpolation would give 0.25, so the two schemes are
	// told apart.
	EXPECT_NEAR(noise.GetValue(5.25f / 64, 9.0f / 64), t[5 + 9 * 64] * (1 - s) + t[6 + 9 * 64] * s, 1e-6);
	// Wraps with period 1.
	EXPECT_NEAR(noise.GetValue(1.3f, 0.2f), noise.GetValue(0.3f, 0.2f), 1e-5f);

	Square square;
	noise.SetFilter(&square);
	EXPECT_NEAR(noise.GetValue(5.0f / 64, 9.0f / 64), t[5 + 9 * 64] * t[5 + 9 * 64], 1e-6f);
	// Cleared so that the octave check below sees unfiltered values.
	noise.SetFilter(nullptr);

	noise.Init(64, 7, 2, 0.5f); // a new table: the old pointer is gone
	t = noise.GetValues();
	// The second octave doubles (5, 9) to (10, 18), and the weights 0.5 and 0.25 sum to 0.75.
	EXPECT_NEAR(noise.GetValue(5.0f / 64, 9.0f / 64), (0.5f * t[5 + 9 * 64] + 0.25f * t[10 + 18 * 64]) / 0.75f, 1e-6f);
	EXPECT_EQ(noise.GetValue(0.1f, 0.2f, 0.3f), 0.0f);
	EXPECT_EQ(noise.GetValueAtTexel(1, 2, 3), 0.0f);
}

TEST(Noise3D, PinnedValuesForSeedOne)
{
	// Computed outside this code base from the generator's rule (MT19937 with its
	// seeding, each block of 624 words handed out last first, word / (2^32 - 1)).
	Noise3D noise(nullptr);
	noise.Init(8, 1, 3, 0.5f);
	const float *t = noise.GetValues();
	// Exact literals catch a change in the random generator itself, which ReferenceTable would
	// follow unnoticed because it draws from the same class.
	EXPECT_EQ(t[0], 0.5877954363822937f);
	EXPECT_EQ(t[1], 0.03770311921834946f);
	EXPECT_EQ(t[2], 0.1551515907049179f);
	EXPECT_EQ(t[511], 0.8684077262878418f);
	EXPECT_NEAR(noise.GetValue(0.13f, 0.77f, 0.41f), 0.6542913880949701, 2e-6);
}
