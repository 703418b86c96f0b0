#pragma once
#include <cstdint>

namespace vanto::sky
{
	// IEEE 754 binary16 bits of a float, for the half-float tables the sky
	// writes. Normal results with a biased exponent of 1..29 round half up;
	// the rest (subnormals, the top binade, overflow) round to nearest even.
	// Both zeros give 0; a NaN stays a NaN.
	uint16_t FloatToHalf(float value);
}
