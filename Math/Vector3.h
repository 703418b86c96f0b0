#pragma once
// Three-component single-precision vector and the free 3D helpers around it.
// The fourth float is storage only (it pads the type to 16 bytes so a Vector3
// can stand in for a float4); which operations write it is part of the
// behaviour callers see, so the rules below are kept deliberately.
#include <cstddef>

namespace vanto::math
{
	class Matrix4x4;
	class Quaternion;
	class Vector;

	class Vector3
	{
	public:
		// Thrown by the checked component access and by size checks against the dynamic types.
		class BadSize
		{
		};

		float x, y, z;
		// Not part of the value: 1e15 after default construction, 0 after the value constructors.
		float w;

		Vector3() : w(1e15f) {}
		Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.f) {}
		explicit Vector3(const float *v) : x(v[0]), y(v[1]), z(v[2]), w(0.f) {}
		Vector3(const Vector3 &) = default;
		Vector3 &operator=(const Vector3 &) = default;

		void Define(float x_, float y_, float z_)
		{
			x = x_;
			y = y_;
			z = z_;
		}
		void Define(const Vector3 &v) { Define(v.x, v.y, v.z); }
		void Zero() { x = y = z = w = 0.f; }

		float &operator()(unsigned i);
		float operator()(unsigned i) const;
		operator float *() { return &x; }
		operator const float *() const { return &x; }
		float *ElementPointer(unsigned i) { return &x + i; }
		const float *ElementPointer(unsigned i) const { return &x + i; }

		Vector3 &operator+=(const Vector3 &v)
		{
			x += v.x;
			y += v.y;
			z += v.z;
			return *this;
		}
		// Subtracts all four floats.
		Vector3 &operator-=(const Vector3 &v)
		{
			x -= v.x;
			y -= v.y;
			z -= v.z;
			w -= v.w;
			return *this;
		}
		Vector3 &operator*=(const Vector3 &v)
		{
			x *= v.x;
			y *= v.y;
			z *= v.z;
			return *this;
		}
		Vector3 &operator/=(const Vector3 &v)
		{
			x /= v.x;
			y /= v.y;
			z /= v.z;
			return *this;
		}
		// Adds the first three elements; fewer throws BadSize.
		Vector3 &operator+=(const Vector &v);
		Vector3 &operator+=(float f)
		{
			x += f;
			y += f;
			z += f;
			return *this;
		}
		Vector3 &operator-=(float f)
		{
			x -= f;
			y -= f;
			z -= f;
			return *this;
		}
		Vector3 &operator*=(float f)
		{
			x *= f;
			y *= f;
			z *= f;
			return *this;
		}
		Vector3 &operator/=(float f)
		{
			x /= f;
			y /= f;
			z /= f;
			return *this;
		}

		void AddScaled(float s, const Vector3 &v)
		{
			x += s * v.x;
			y += s * v.y;
			z += s * v.z;
		}
		void AddCross(const Vector3 &a, const Vector3 &b);
		// this += a x (a x b)
		void AddDoubleCross(const Vector3 &a, const Vector3 &b);
		// Moves this point onto the plane through p with unit normal n.
		void ProjectOntoPlane(const Vector3 &p, const Vector3 &n);
		void RemoveComponent(const Vector3 &n);
		// this += the rotation of v by q.
		void AddRotated(const Quaternion &q, const Vector3 &v);

		float Magnitude() const;
		float SquaredMagnitude() const { return x * x + y * y + z * z; }
		// False (and unchanged) for a zero vector.
		bool Normalise();
		bool NonZero() const { return x * x > 1e-16f || y * y > 1e-16f || z * z > 1e-16f; }
		// Tests the components first so most far-apart pairs skip the square root.
		bool LongerThan(float d) const;
		bool IsNaN() const;
	};
	static_assert(sizeof(Vector3) == 16, "Vector3 is shared as four floats");

	Vector3 operator+(const Vector3 &a, const Vector3 &b);
	Vector3 operator-(const Vector3 &a, const Vector3 &b);
	Vector3 operator-(const Vector3 &a);
	Vector3 operator*(float s, const Vector3 &a);
	Vector3 operator*(const Vector3 &a, float s);
	Vector3 operator/(const Vector3 &a, float s);
	// Component-wise; starts from a copy of a, so carries a's fourth float.
	Vector3 operator/(const Vector3 &a, const Vector3 &b);
	bool operator!=(const Vector3 &a, const Vector3 &b);

	Vector3 Cross(const Vector3 &a, const Vector3 &b);
	inline float DotProduct(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
	inline float DotProduct(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

	void Add(Vector3 &out, const Vector3 &a, const Vector3 &b);
	void Subtract(Vector3 &out, const Vector3 &a, const Vector3 &b);
	void Multiply(Vector3 &out, const Vector3 &a, const Vector3 &b);
	void Scale(Vector3 &out, float s, const Vector3 &v);
	// out = a + s·b
	void AddScaledInto(Vector3 &out, const Vector3 &a, float s, const Vector3 &b);
	void CrossProduct(Vector3 &out, const Vector3 &a, const Vector3 &b);
	// out = v − 2(n·v)n
	void Reflect(Vector3 &out, const Vector3 &n, const Vector3 &v);
	Vector3 ComponentMax(const Vector3 &a, const Vector3 &b);
	Vector3 ComponentMin(const Vector3 &a, const Vector3 &b);
	void Swap(Vector3 &a, Vector3 &b);

	bool Normalise(Vector3 &v);
	bool WithinDistance(const Vector3 &a, const Vector3 &b, float d);
	// a·(b − c)
	float DotDifference(const Vector3 &a, const Vector3 &b, const Vector3 &c);
	// Distance of a from the plane through b with unit normal n.
	float SignedDistance(const Vector3 &a, const Vector3 &b, const Vector3 &n);

	void Lerp(Vector3 &out, float t, const Vector3 &a, const Vector3 &b);
	void CatmullRom(Vector3 &out, float t, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, const Vector3 &p3);
	// Parameters s, t of the closest points of p1 + s·d1 and p2 + t·d2;
	// parallel lines give ±1e23.
	void ClosestApproach(float &s, float &t, const Vector3 &p1, const Vector3 &d1, const Vector3 &p2, const Vector3 &d2);
	// Plane through a with normal n; segment p .. p + d. Out is untouched on failure.
	bool IntersectSegmentWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d);
	// The same with a margin e in length units at both ends.
	bool IntersectSegmentWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d, float e);
	// Ray o + t·d with 0 <= t <= maximum.
	bool IntersectRayWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &o, float maximum, const Vector3 &d);
	// Unbounded line p + t·d; returns t, or 1e10 (out untouched) when parallel.
	float IntersectLineWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d);

	// Products with the upper-left block of a Matrix4x4. Multiply3 and Multiply4
	// treat v as a column vector; the Transpose forms as a row vector (v·M).
	void Multiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	void Multiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	void TransposeMultiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	void TransposeMultiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	void RowVectorTimes(Vector3 &out, const Vector3 &v, const Matrix4x4 &m);
	void AccumulateMultiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	// Four rows and four floats of out and v (the fourth float takes part).
	void SubtractMultiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v);
	// Off-diagonal 3x3 elements such that the block times w is v x w.
	void SetCrossProductMatrix(Matrix4x4 &m, const Vector3 &v);
	void AddPointInertia(Matrix4x4 &m, float mass, const Vector3 &r);
	void SubtractPointInertia(Matrix4x4 &m, float mass, const Vector3 &r);
	// All four floats of a Matrix4x4 row or column.
	void GetRow(const Matrix4x4 &m, Vector3 &out, unsigned row);
	void GetColumn(const Matrix4x4 &m, Vector3 &out, unsigned column);
}
