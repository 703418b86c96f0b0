#pragma once
// Pi for the tests' own reference arithmetic, in double and in float, and a
// degree in radians.
#include <numbers>

namespace vanto::test
{
	inline constexpr double kPi = std::numbers::pi;
	inline constexpr float kPiF = std::numbers::pi_v<float>;
	inline constexpr float kDegrees = kPiF / 180.0f;
}
