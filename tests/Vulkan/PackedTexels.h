#pragma once
// Texels read back from the device in the float formats: R11G11B10
// (unsigned 11- and 10-bit floats), four 16-bit halves and four floats.
#include "Sky/Float4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vanto::test
{
	// An unsigned float of 5 exponent bits (bias 15) and mantissaBits mantissa bits.
	inline float UnpackSmallFloat(uint32_t bits, int mantissaBits)
	{
		const uint32_t mantissa = bits & ((1u << mantissaBits) - 1u), exponent = bits >> mantissaBits;
		if (exponent == 0)
			return std::ldexp(float(mantissa), -14 - mantissaBits);
		if (exponent == 31)
			return mantissa ? NAN : INFINITY;
		return std::ldexp(1.0f + float(mantissa) / float(1u << mantissaBits), int(exponent) - 15);
	}

	inline float HalfToFloat(uint16_t h)
	{
		const float magnitude = UnpackSmallFloat(h & 0x7fffu, 10);
		return (h & 0x8000u) ? -magnitude : magnitude;
	}

	// R11G11B10 texels (w 0) or RGBA 16-bit float texels.
	inline std::vector<sky::float4> DecodePackedTexels(const std::vector<unsigned char> &bytes, bool r11g11b10)
	{
		std::vector<sky::float4> out;
		if (r11g11b10)
			for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
			{
				uint32_t v;
				std::memcpy(&v, &bytes[i], 4);
				out.emplace_back(UnpackSmallFloat(v & 0x7ffu, 6), UnpackSmallFloat((v >> 11) & 0x7ffu, 6), UnpackSmallFloat(v >> 22, 5), 0.0f);
			}
		else
			for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
			{
				uint16_t h[4];
				std::memcpy(h, &bytes[i], 8);
				out.emplace_back(HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3]));
			}
		return out;
	}

	// RGBA 32-bit float texels (the sky's fades).
	inline std::vector<sky::float4> DecodeFloatTexels(const std::vector<unsigned char> &bytes)
	{
		std::vector<sky::float4> out(bytes.size() / 16);
		if (!out.empty())
			std::memcpy(out.data(), bytes.data(), out.size() * 16);
		return out;
	}
}
