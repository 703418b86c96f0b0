#pragma once
// e^x of four floats in one go, for the inner loops of the integrals, where
// a sample's transmittance and scattered fraction need six exponentials: the
// argument is split into n ln 2 + r (|r| <= ln 2 / 2), e^r comes from a
// degree-6 polynomial and 2^n goes straight into the exponent bits. Within
// 2 ulp of e^x over [-10, 10]; the same bits on every thread and machine
// (no fused multiply-adds: the tree is built with -ffp-contract=off).
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vanto::sky
{
	using FloatLanes = float __attribute__((vector_size(16)));
	using IntLanes = int32_t __attribute__((vector_size(16)));

	// ClampedExp of each lane: 0 below -10, e^10 above 10, NaN kept.
	inline FloatLanes ClampedExpLanes(FloatLanes x)
	{
#if defined(__SSE__)
		// NaN lanes become a bound here and are put back at the end.
		const FloatLanes a = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-10.0f)), _mm_set1_ps(10.0f));
#else
		const FloatLanes low = x < -10.0f ? -10.0f : x;
		const FloatLanes a = low > 10.0f ? 10.0f : low;
#endif
		// 1.5 * 2^23 rounds a * log2(e) to the nearest integer in the low mantissa bits.
		constexpr float kRound = 12582912.0f;
		const FloatLanes shifted = a * 1.44269504f + kRound;
		const FloatLanes n = shifted - kRound;
		// ln 2 in two parts, so that n ln 2 is taken off without rounding.
		const FloatLanes r = (a - n * 0.693359375f) - n * -2.12194440e-4f;
		FloatLanes p = r * 1.9875691500e-4f + 1.3981999507e-3f;
		p = p * r + 8.3334519073e-3f;
		p = p * r + 4.1665795894e-2f;
		p = p * r + 1.6666665459e-1f;
		p = p * r + 5.0000001201e-1f;
		const FloatLanes y = (p * (r * r) + r) + 1.0f;
		constexpr int32_t kRoundBits = 0x4b400000;
		// Casts between vectors of one size keep the bits.
		const IntLanes bits = IntLanes(y) + ((IntLanes(shifted) - kRoundBits) << 23);
		FloatLanes e = FloatLanes(bits);
		e = x < -10.0f ? 0.0f : e;
		return x == x ? e : x;
	}
}
