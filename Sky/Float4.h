#pragma once
// The sky model's four-float value type and its maths. The layout is four
// contiguous floats so a float4 can be handed on as a float pointer and
// matches the shader-language vec4.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::sky
{
	struct float4
	{
		float x, y, z, w;

		// Leaves the components unset, like the shader types it stands beside.
		float4() = default;
		constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

		float4 &operator=(const float *p)
		{
			x = p[0];
			y = p[1];
			z = p[2];
			w = p[3];
			return *this;
		}
		void Set(float x_, float y_, float z_, float w_)
		{
			x = x_;
			y = y_;
			z = z_;
			w = w_;
		}
		void Zero() { x = y = z = w = 0.0f; }
		float4 &operator=(const crossplatform::vec4 &v)
		{
			x = v.x;
			y = v.y;
			z = v.z;
			w = v.w;
			return *this;
		}

		operator float *() { return &x; }
		operator const float *() const { return &x; }

		float4 operator+(const float4 &b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
		float4 operator-(const float4 &b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
		float4 &operator+=(const float4 &b)
		{
			x += b.x;
			y += b.y;
			z += b.z;
			w += b.w;
			return *this;
		}
		float4 &operator-=(const float4 &b)
		{
			x -= b.x;
			y -= b.y;
			z -= b.z;
			w -= b.w;
			return *this;
		}
		float4 &operator*=(float s)
		{
			x *= s;
			y *= s;
			z *= s;
			w *= s;
			return *this;
		}
		float4 &operator/=(float s)
		{
			x /= s;
			y /= s;
			z /= s;
			w /= s;
			return *this;
		}
		float dot3(const float4 &b) const { return x * b.x + y * b.y + z * b.z; }
	};
	static_assert(sizeof(float4) == 16 && alignof(float4) == 4, "float4 is four packed floats");

	inline float4 operator*(const float4 &a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
	inline float4 operator*(float s, const float4 &a) { return a * s; }
	inline float4 operator*(const float4 &a, const float4 &b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
	inline float4 operator/(const float4 &a, const float4 &b) { return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w}; }

	// w of a cross product has no meaning; it is set to 0 so results are defined.
	inline float4 cross(const float4 &a, const float4 &b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
	}

	// Upper bound first, then lower, so a NaN component passes through.
	float4 saturate(const float4 &a);
	float maxComponent(const float4 &a);

	template <typename T>
	inline T clamp(T v, T lo, T hi)
	{
		return v < lo ? lo : (v > hi ? hi : v);
	}

	// e to the power v with v clamped to [-10, 10], which keeps sky colours finite.
	// A non-zero errno left by the library is reported and cleared.
	// Inside vanto::sky this hides the C library's exp: call std::exp for the unclamped one.
	float exp(float v);

	// Component-wise four-float maths used by the sky and cloud models.
	// t*b + (1-t)*a; t is not clamped.
	float4 lerp(float t, const float4 &a, const float4 &b);
	// Spherical interpolation of the xyz directions, steps on the arc from a toward b.
	float4 slerp(const float4 &a, const float4 &b, float t);
	// The smaller (larger) of each component pair; a when equal.
	float4 min(const float4 &a, const float4 &b);
	float4 max(const float4 &a, const float4 &b);
	float4 pow(const float4 &a, float p);
	// Each component through the clamped exp above.
	float4 exp(const float4 &a);
	float4 log(const float4 &a);
	// Length of the xyz part; w is ignored.
	float length(const float4 &a);

	// Divides by the length in place; a zero vector gives non-finite components.
	void Normalise(crossplatform::vec3 &v);
	// The unit vector (cos e cos a, cos e sin a, sin e) of an azimuth and an
	// elevation in radians.
	crossplatform::vec3 DirectionFromAngles(double azimuth, double elevation);

	// The xyz part.
	inline crossplatform::vec3 ToVec3(const float4 &v)
	{
		return crossplatform::vec3(v.x, v.y, v.z);
	}
}
