#pragma once
// The few extra float4 operators the atmosphere's integrals are written with.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/Float4.h"

namespace vanto::sky
{
	inline float4 operator-(const float4 &a)
	{
		return {-a.x, -a.y, -a.z, -a.w};
	}

	inline float4 operator-(float s, const float4 &a)
	{
		return {s - a.x, s - a.y, s - a.z, s - a.w};
	}

	inline float4 &operator*=(float4 &a, const float4 &b)
	{
		a.x *= b.x;
		a.y *= b.y;
		a.z *= b.z;
		a.w *= b.w;
		return a;
	}

	// ClampedExp of x, y and z with w = 0: an optical depth beyond 10 lets no
	// light through at all.
	inline float4 ExpV(const float4 &a)
	{
		return {ClampedExp(a.x), ClampedExp(a.y), ClampedExp(a.z), 0.0f};
	}
}
