#pragma once
// Single-precision forms of the elementary functions, and small helpers for
// bit patterns, logarithms and plane tests.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vanto::math
{
	inline float Sin(float x) { return std::sin(x); }
	inline float Cos(float x) { return std::cos(x); }
	inline float Asin(float x) { return std::asin(x); }
	inline float Acos(float x) { return std::acos(x); }
	inline float Abs(float x) { return std::fabs(x); }
	inline float Sqrt(float x) { return std::sqrt(x); }
	inline float Atan2(float y, float x) { return std::atan2(y, x); }
	inline float Log(float x) { return std::log(x); }
	inline float Pow(float base, float exponent) { return std::pow(base, exponent); }

	// std::min, std::max and std::clamp by value, with their results (NaN and
	// signed zeros alike): a constant passed to the standard ones by reference
	// takes a stack slot, which AddressSanitizer poisons and checks at every
	// call of the integrals' small hot functions.
	template <typename T>
	constexpr T MinOf(T a, T b)
	{
		return b < a ? b : a;
	}
	template <typename T>
	constexpr T MaxOf(T a, T b)
	{
		return a < b ? b : a;
	}
	template <typename T>
	constexpr T ClampOf(T v, T lo, T hi)
	{
		return MinOf(MaxOf(v, lo), hi);
	}

	// True when each of the count values is a finite number: what a host or a
	// file gives becomes state only then.
	inline bool AllFinite(const float *values, int count)
	{
		return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
	}

	// The float's bit pattern, the unit that checksums add up.
	inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

	// Base-10 logarithm that treats |x| < 1e-8 as 1, so zero gives 0.
	void SafeLog10(float x, float &out);
	// x = mantissa · 10^exponent with the exponent rounded half away from zero,
	// so a positive mantissa lies in about [0.316, 3.16]. |x| < 1e-8 counts as 1.
	void SplitDecimalExponent(float x, float &mantissa, int &exponent);
	// True when the point p (x, y, z) is on the inner side (n·p <= d) of every
	// plane. Planes are read in whole groups of four, so the arrays must hold
	// count rounded up to a multiple of four entries.
	bool InsidePlanes4(const float *p, const float *nx, const float *ny, const float *nz, const float *d, int count);
}
