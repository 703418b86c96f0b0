// The C library functions the engine calls, as each build links them (the
// Windows build forwards most to the C runtime and makes exp2f and log2f of
// its double exp and log): close to a long-double reference over the ranges
// the sky and clouds use, exact at powers of two, and right at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Arguments pass through here so that the compiler cannot work a call out
// itself: the test is of the functions linked in.
template <typename T> T Opaque(T value)
{
	volatile T held = value;
	return held;
}

// Error of got in steps, a step being the gap between neighbouring values of T at the size of
// want. For a float want of 1 the step is 2^-23, so a result of 1 + 2^-22 scores 2.
template <typename T> double Ulps(T got, long double want)
{
	const T wantT = static_cast<T>(want);
	// Equality must be settled first: for an infinite want the step below would be infinity minus
	// infinity, which is NaN. It also scores a correctly rounded result as 0, although want itself
	// may lie up to half a step away.
	if(got == wantT)
		return 0.0;
	const long double step = std::nextafter(std::fabs(wantT), std::numeric_limits<T>::infinity()) - std::fabs(wantT);
	return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / step);
}
} // namespace

TEST(MathFunctions, StayWithinAFewStepsOfTheReference)
{
	// One row of the table; a null twice means the function is tested in float only.
	struct Case
	{
		const char *name;
		double from, to;
		float (*single)(float);
		double (*twice)(double);
		long double (*reference)(long double);
	};
	const Case cases[] = {
		{"exp", -80.0, 80.0, [](float x) { return std::exp(x); }, [](double x) { return std::exp(x); }, [](long double x) { return std::exp(x); }},
		{"exp2", -120.0, 120.0, [](float x) { return std::exp2(x); }, nullptr, [](long double x) { return std::exp2(x); }},
		{"log", 1e-30, 1e30, [](float x) { return std::log(x); }, [](double x) { return std::log(x); }, [](long double x) { return std::log(x); }},
		{"log2", 1e-30, 1e30, [](float x) { return std::log2(x); }, nullptr, [](long double x) { return std::log2(x); }},
		{"sin", -20.0, 20.0, [](float x) { return std::sin(x); }, [](double x) { return std::sin(x); }, [](long double x) { return std::sin(x); }},
		{"cos", -20.0, 20.0, [](float x) { return std::cos(x); }, [](double x) { return std::cos(x); }, [](long double x) { return std::cos(x); }},
		{"tan", -1.5, 1.5, [](float x) { return std::tan(x); }, nullptr, [](long double x) { return std::tan(x); }},
		{"asin", -1.0, 1.0, [](float x) { return std::asin(x); }, nullptr, [](long double x) { return std::asin(x); }},
		{"acos", -1.0, 1.0, [](float x) { return std::acos(x); }, nullptr, [](long double x) { return std::acos(x); }},
		{"atan", -50.0, 50.0, [](float x) { return std::atan(x); }, nullptr, [](long double x) { return std::atan(x); }},
		{"log10", 1e-30, 1e30, [](float x) { return std::log10(x); }, nullptr, [](long double x) { return std::log10(x); }},
		{"pow(x, 2.375)", 1e-3, 100.0, [](float x) { return std::pow(x, Opaque(2.375f)); }, [](double x) { return std::pow(x, Opaque(2.375)); },
		 [](long double x) { return std::pow(x, 2.375L); }},
		{"atan2(x, 0.75)", -5.0, 5.0, [](float x) { return std::atan2(x, Opaque(0.75f)); }, [](double x) { return std::atan2(x, Opaque(0.75)); },
		 [](long double x) { return std::atan2(x, 0.75L); }},
	};
	constexpr int steps = 997;
	for(const Case &c : cases)
	{
		double worstSingle = 0.0, worstTwice = 0.0;
		// Ranges that start above zero are sampled at equal ratios, the others at equal distances.
		// From 1e-30 to 1e30 each sample is about 1.15 times the one before, so small arguments
		// get as many samples as large ones.
		const bool logarithmic = c.from > 0.0;
		for(int i = 0; i <= steps; ++i)
		{
			const double t = static_cast<double>(i) / steps;
			const double x = logarithmic ? c.from * std::pow(c.to / c.from, t) : c.from + (c.to - c.from) * t;
			const float xs = static_cast<float>(x);
			// The reference takes the rounded xs, not x. Near 80 rounding the argument to float
			// alone can move exp by some tens of steps, which would be charged to the function.
			worstSingle = std::max(worstSingle, Ulps(c.single(Opaque(xs)), c.reference(xs)));
			if(c.twice)
				worstTwice = std::max(worstTwice, Ulps(c.twice(Opaque(x)), c.reference(x)));
		}
		EXPECT_LE(worstSingle, 2.0) << c.name << " (float)";
		// Without a double version worstTwice is still 0 here, so the check passes.
		EXPECT_LE(worstTwice, 2.0) << c.name << " (double)";
	}
}

TEST(MathFunctions, PowersOfTwoAreExactAndTheEdgesHold)
{
	constexpr float inf = std::numeric_limits<float>::infinity();
	// These are the exponents of the normal floats, and ldexp builds each power without rounding,
	// so the comparisons can be exact.
	for(int e = -126; e <= 127; ++e)
	{
		const float power = std::ldexp(1.0f, e);
		EXPECT_EQ(std::exp2(Opaque(static_cast<float>(e))), power) << e;
		EXPECT_EQ(std::log2(Opaque(power)), static_cast<float>(e)) << e;
	}
	// The largest float is just under 2^128 and the smallest above zero is 2^-149, so 2^200 must
	// overflow to infinity and 2^-200, below, must vanish to 0.
	EXPECT_EQ(std::exp2(Opaque(200.0f)), inf);
	EXPECT_EQ(std::exp2(Opaque(-inf)), 0.0f);
	EXPECT_EQ(std::exp2(Opaque(-200.0f)), 0.0f);
	// NaN is unequal even to itself, so it needs isnan.
	EXPECT_TRUE(std::isnan(std::exp2(Opaque(NAN))));
	EXPECT_EQ(std::log2(Opaque(0.0f)), -inf);
	EXPECT_EQ(std::log2(Opaque(inf)), inf);
	EXPECT_TRUE(std::isnan(std::log2(Opaque(-1.0f))));
	EXPECT_EQ(std::exp(Opaque(-800.0)), 0.0);
	EXPECT_EQ(std::exp(Opaque(0.0f)), 1.0f);
	EXPECT_EQ(std::log(Opaque(1.0)), 0.0);
	EXPECT_EQ(std::pow(Opaque(2.0), Opaque(10.0)), 1024.0);
	EXPECT_EQ(std::pow(Opaque(0.0f), Opaque(2.2f)), 0.0f);
	// A negative base is allowed when the exponent is a whole number, and an odd one keeps the
	// sign.
	EXPECT_EQ(std::pow(Opaque(-2.0f), Opaque(3.0f)), -8.0f);
}
