#include "Sky/Angles.h"

#include <cmath>

namespace vanto::sky
{
	namespace
	{
		constexpr double kRadiansPerDegree = 0.01745329252;
		constexpr double kTwoPi = 6.2831853072;

		// Removes whole turns first so the loops below run at most once or twice;
		// a non-finite angle is returned as it is rather than looping forever.
		double Wrap(double x, double turn)
		{
			if (!std::isfinite(x))
				return x;
			// Far from zero the product of whole turns is inexact by more than
			// a turn, and the loops would run for ages; fmod removes the whole
			// turns exactly, in constant time.
			if (std::fabs(x) < 1e12)
				x -= turn * std::trunc(x / turn);
			else
				x = std::fmod(x, turn);
			while (x > turn)
				x -= turn;
			while (x < 0.0)
				x += turn;
			return x;
		}
	}

	double SinDegrees(double degrees)
	{
		return std::sin(degrees * kRadiansPerDegree);
	}

	double CosDegrees(double degrees)
	{
		return std::cos(degrees * kRadiansPerDegree);
	}

	double WrapDegrees(double degrees)
	{
		return Wrap(degrees, 360.0);
	}

	double WrapDegreesSigned(double degrees)
	{
		if (!std::isfinite(degrees))
			return degrees;
		degrees = std::remainder(degrees, 360.0);
		while (degrees > 180.0)
			degrees -= 360.0;
		while (degrees <= -180.0)
			degrees += 360.0;
		return degrees;
	}

	float WrapRadians(double radians)
	{
		return float(Wrap(radians, kTwoPi));
	}
}
