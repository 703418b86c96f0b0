#pragma once
// The few extra float4 and vec3 operators the atmosphere's integrals and the
// sky's lighting are written with.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/ExpLanes.h"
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
	// light through at all. The three are taken together (ClampedExpLanes),
	// within 2 ulp of ClampedExp.
	inline float4 ExpV(const float4 &a)
	{
		const FloatLanes e = ClampedExpLanes(FloatLanes{a.x, a.y, a.z, 0.0f});
		return {e[0], e[1], e[2], 0.0f};
	}

	// A float4 in four lanes and back: hot loops work in lanes, which stay in
	// registers, with the same operations on each channel, so the same bits.
	inline FloatLanes Lanes(const float4 &v)
	{
		FloatLanes r;
		__builtin_memcpy(&r, &v, sizeof r);
		return r;
	}

	inline float4 ToFloat4(FloatLanes v)
	{
		return {v[0], v[1], v[2], v[3]};
	}

	// Scales a colour by a float4's x, y and z, e.g. a transmittance.
	inline crossplatform::vec3 &operator*=(crossplatform::vec3 &v, const float4 &f)
	{
		v.x *= f.x;
		v.y *= f.y;
		v.z *= f.z;
		return v;
	}

	inline crossplatform::vec3 cross(const crossplatform::vec3 &a, const crossplatform::vec3 &b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
	}
}
