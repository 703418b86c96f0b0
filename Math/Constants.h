#pragma once
// Named forms of pi. The float ones are the float nearest pi and its exact
// multiples, so they equal the literals 3.1415927f, 6.2831855f and 1.5707964f
// bit for bit; the ephemeris keeps its own ten-digit value. And the length of
// the day that turns the keyframers' time (days) into seconds everywhere.
#include <numbers>

namespace vanto::math
{
	inline constexpr float kPiF = std::numbers::pi_v<float>;
	inline constexpr float kTwoPiF = 2.0f * kPiF;
	inline constexpr float kHalfPiF = 0.5f * kPiF;
	inline constexpr float kDegreesPerRadianF = 180.0f / kPiF;
	inline constexpr float kRadiansPerDegreeF = kPiF / 180.0f;

	inline constexpr double kPi = std::numbers::pi;
	inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

	inline constexpr double kSecondsPerDay = 86400.0;
	inline constexpr float kSecondsPerDayF = 86400.0f;
}
