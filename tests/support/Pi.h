#pragma once
// Pi for the tests' own reference arithmetic, in double and in float.
#include <numbers>

namespace vanto::test
{
	inline constexpr double kPi = std::numbers::pi;
	inline constexpr float kPiF = std::numbers::pi_v<float>;
}
