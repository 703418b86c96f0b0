#pragma once
// Angle helpers of the ephemeris. Orbital angles are kept in degrees.

namespace vanto::sky
{
	double SinDegrees(double degrees);
	double CosDegrees(double degrees);
	// [0, 360)
	double WrapDegrees(double degrees);
	// (-180, 180]
	double WrapDegreesSigned(double degrees);
	// [0, 2 pi), rounded to single precision.
	float WrapRadians(double radians);
}
