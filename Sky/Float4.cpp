/*
 * Supplies the out-of-line maths for float4 and a few direction helpers. Most functions work on
 * each component alone, but slerp, length and the direction helpers treat xyz as a vector. The
 * four-float exp goes through the scalar one, so it shares its clamp and its errno handling.
 */
#include "Sky/Float4.h"
#include "Base/Reports.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	float4 saturate(const float4 &a)
	{
		auto sat = [](float v) {
			if (v > 1.0f)
				v = 1.0f;
			if (v < 0.0f)
				v = 0.0f;
			return v;
		};
		return {sat(a.x), sat(a.y), sat(a.z), sat(a.w)};
	}

	float maxComponent(const float4 &a)
	{
		return std::max(std::max(std::max(a.x, a.y), a.z), a.w);
	}

	float exp(float v)
	{
		float r = std::exp(clamp(v, -10.0f, 10.0f));
		// errno is not cleared before the call, so a value left by earlier maths, such as a log of
		// zero, can be reported here. Clearing it afterwards stops the warning repeating.
		if (errno != 0)
		{
			VANTO_WARN << "WARNING: errno!=0: " << strerror(errno) << std::endl;
			errno = 0;
		}
		return r;
	}

	float4 lerp(float t, const float4 &a, const float4 &b)
	{
		return b * t + a * (1.0f - t);
	}

	float4 slerp(const float4 &a, const float4 &b, float t)
	{
		// Rounding can push the dot product of unit vectors just past 1, where acos would give
		// NaN.
		float d = std::min(std::max(a.dot3(b), -1.0f), 1.0f);
		float theta = std::acos(d) * t;
		float4 r = b - a * d;
		// r is the part of b across a. The floor avoids dividing by zero when the directions
		// coincide. For perpendicular a and b with t = 0.5, the result is 0.707a + 0.707b.
		r /= std::max(length(r), 0.0001f);
		return a * std::cos(theta) + r * std::sin(theta);
	}

	float4 min(const float4 &a, const float4 &b)
	{
		return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
	}

	float4 max(const float4 &a, const float4 &b)
	{
		return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
	}

	float4 pow(const float4 &a, float p)
	{
		return {std::pow(a.x, p), std::pow(a.y, p), std::pow(a.z, p), std::pow(a.w, p)};
	}

	float4 exp(const float4 &a)
	{
		return {exp(a.x), exp(a.y), exp(a.z), exp(a.w)};
	}

	float4 log(const float4 &a)
	{
		return {std::log(a.x), std::log(a.y), std::log(a.z), std::log(a.w)};
	}

	float length(const float4 &a)
	{
		return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
	}

	void Normalise(crossplatform::vec3 &v)
	{
		float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		v.x /= l;
		v.y /= l;
		v.z /= l;
	}

	crossplatform::vec3 DirectionFromAngles(double azimuth, double elevation)
	{
		// Azimuth here runs from x toward y, unlike DirectionFromAzimuthElevation, which starts at
		// y and turns toward x.
		return crossplatform::vec3(float(std::cos(elevation) * std::cos(azimuth)), float(std::cos(elevation) * std::sin(azimuth)),
								   float(std::sin(elevation)));
	}
}
