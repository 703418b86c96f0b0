#include "Math/RandomNumberGenerator.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

using namespace vanto::math;

namespace
{
	// The engine's seeding step, written out from its definition.
	std::vector<uint32_t> SeededState(int seed)
	{
		uint32_t s = uint32_t(seed) ? uint32_t(seed) : 4357u;
		std::vector<uint32_t> state(624);
		for (uint32_t &w : state)
		{
			w = (s & 0xFFFF0000u) | (((s * 69069u) & 0xFFFF0000u) >> 16);
			s = (s * 69069u + 1u) * 69069u + 1u;
		}
		return state;
	}

	// The standard library's MT19937 loaded with that state: an independent
	// twist and temper. Returns its outputs in stream order, numbered from 0.
	std::vector<uint32_t> ReferenceOutputs(int seed, size_t count)
	{
		std::stringstream text;
		for (uint32_t w : SeededState(seed))
			text << w << ' ';
		text << 624; // position: the next draw regenerates the state
		std::mt19937 reference;
		text >> reference;
		std::vector<uint32_t> out(count);
		for (uint32_t &w : out)
			w = reference();
		return out;
	}
}

TEST(RandomNumberGenerator, PinnedDraws)
{
	// Outputs of the MT19937 stream for this seeding, computed with an
	// unrelated MT19937 implementation: stream outputs 624, 623, 1 and 1248.
	const struct
	{
		int seed;
		uint32_t first, second, last, next;
	} cases[] = {
		{0, 0x23219742u, 0xbc7782ddu, 0xaae64ac3u, 0x13b4082cu},
		{12345, 0x95114656u, 0xf89f9805u, 0xd00d52b0u, 0x810e8e62u},
		{-7, 0x739abb64u, 0xa6765d81u, 0x4e90588du, 0xd00526eeu},
	};
	for (const auto &c : cases)
	{
		MersenneTwister mt;
		mt.Seed(c.seed);
		EXPECT_EQ(mt.Next(), c.first) << c.seed;
		EXPECT_EQ(mt.Next(), c.second) << c.seed;
		for (int i = 3; i < 624; i++)
			mt.Next();
		EXPECT_EQ(mt.Next(), c.last) << c.seed;
		EXPECT_EQ(mt.Next(), c.next) << c.seed;
	}
}

TEST(RandomNumberGenerator, BlocksAreHandedOutLastFirst)
{
	const size_t blocks = 4;
	for (int seed : {1, 4357, 2000000000})
	{
		std::vector<uint32_t> ref = ReferenceOutputs(seed, 624 * blocks);
		MersenneTwister mt;
		mt.Seed(seed);
		for (size_t b = 0; b < blocks; b++)
			for (size_t k = 0; k < 624; k++)
				ASSERT_EQ(mt.Next(), ref[b * 624 + 623 - k]) << "seed " << seed << " block " << b << " draw " << k;
	}
}

TEST(RandomNumberGenerator, SeedsAndDefaults)
{
	RandomNumberGenerator fresh(nullptr), zero, other;
	EXPECT_EQ(fresh.GetSeed(), -1);
	zero.Seed(0);
	EXPECT_EQ(zero.GetSeed(), 0);
	other.Seed(4357);
	for (int i = 0; i < 700; i++)
	{
		unsigned a = fresh.IRand(1000000), b = zero.IRand(1000000), c = other.IRand(1000000);
		ASSERT_EQ(a, b);
		ASSERT_EQ(b, c);
	}
	// Reseeding restarts the sequence.
	zero.Seed(99);
	float first = zero.FRand(0, 1);
	zero.Seed(99);
	EXPECT_EQ(zero.FRand(0, 1), first);
}

TEST(RandomNumberGenerator, Conversions)
{
	EXPECT_EQ(MersenneTwister::ToUniform(0xFFFFFFFFu), 1.0);
	EXPECT_EQ(MersenneTwister::ToUniform(0), 0.0);

	RandomNumberGenerator g;
	g.Seed(12345);
	// FRand scales the double draw: the first draw is stream output 624.
	const double u = MersenneTwister::ToUniform(0x95114656u);
	EXPECT_EQ(g.FRand(2.f, 6.f), 2.f + 4.f * float(u));
	// IRand and URand are the word modulo n; both draw identically.
	g.Seed(12345);
	EXPECT_EQ(g.IRand(1000), 0x95114656u % 1000u);
	EXPECT_EQ(g.URand(1000), 0xf89f9805u % 1000u);
	for (int i = 0; i < 100; i++)
		EXPECT_EQ(g.IRand(1), 0u);
	// No division by zero: a word is still drawn so the sequence stays in step.
	RandomNumberGenerator h;
	h.Seed(12345);
	EXPECT_EQ(h.IRand(0), 0u);
	EXPECT_EQ(h.URand(0), 0u);
	EXPECT_EQ(h.IRand(0xFFFFFFFFu), ReferenceOutputs(12345, 624)[621] % 0xFFFFFFFFu);
}

TEST(RandomNumberGenerator, DirectionsAndPoints)
{
	RandomNumberGenerator g;
	g.Seed(7);
	for (int i = 0; i < 1000; i++)
	{
		float x, y, z;
		g.RandomDirection(x, y, z);
		ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.f, 1e-5f);
		g.RandomPointInSphere(x, y, z);
		float r = std::sqrt(x * x + y * y + z * z);
		ASSERT_GE(r, 0.f);
		ASSERT_LE(r, 1.f + 1e-6f);
		float az, el;
		g.RandomAngles(az, el);
		ASSERT_GE(az, 0.f);
		ASSERT_LE(az, 2 * 3.1415927f);
		ASSERT_LE(std::fabs(el), 1.5707964f);
	}
}
