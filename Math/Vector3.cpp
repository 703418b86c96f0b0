/*
 * Implements three-component vector arithmetic and, on top of it, interpolation, line and plane
 * intersection, products with 4x4 matrices and point-mass inertia. Results for an out parameter
 * are computed in full before it is written, so it may also be an input vector. The plane tests
 * share a parameter t along the direction and leave out alone when they fail. The matrix products
 * come in two conventions: the plain forms take the translation from the fourth column, the
 * transposed form from the fourth row.
 */
#include "Math/Vector3.h"
#include "Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

namespace vanto::math
{
	float &Vector3::operator()(unsigned i)
	{
		if (i > 2)
			throw BadSize();
		return (&x)[i];
	}

	float Vector3::operator()(unsigned i) const
	{
		if (i > 2)
			throw BadSize();
		return (&x)[i];
	}

	void Vector3::AddCross(const Vector3 &a, const Vector3 &b)
	{
		// x is written before y and z are worked out from the operands, so neither a nor b may be
		// this vector.
		x += a.y * b.z - b.y * a.z;
		y += a.z * b.x - b.z * a.x;
		z += a.x * b.y - b.x * a.y;
	}

	void Vector3::AddDoubleCross(const Vector3 &a, const Vector3 &b)
	{
		// c is complete before this vector changes, so b may be this vector; a may not, as
		// AddCross reads it while writing.
		Vector3 c;
		CrossProduct(c, a, b);
		AddCross(a, c);
	}

	void Vector3::ProjectOntoPlane(const Vector3 &p, const Vector3 &n)
	{
		// n must have unit length. The step n·(p − this) brings the point into the plane through
		// p: for p = (0,0,0), n = (0,0,1) and the point (1,2,5) it is −5, giving (1,2,0).
		AddScaled(DotDifference(n, p, *this), n);
	}

	void Vector3::RemoveComponent(const Vector3 &n)
	{
		AddScaled(-DotProduct(*this, n), n);
	}

	float Vector3::Magnitude() const
	{
		return std::sqrt(SquaredMagnitude());
	}

	bool Vector3::Normalise()
	{
		float m = Magnitude();
		if (m == 0.f)
			return false;
		x /= m;
		y /= m;
		z /= m;
		return true;
	}

	bool Vector3::LongerThan(float d) const
	{
		// A component beyond d settles it without a square root, even one so small that its square
		// underflows to 0.
		if (std::fabs(x) > d || std::fabs(y) > d || std::fabs(z) > d)
			return true;
		return Magnitude() > d;
	}

	bool Vector3::IsNaN() const
	{
		return std::isnan(x) || std::isnan(y) || std::isnan(z);
	}

	// The by-value operators build in a default-constructed temporary, so the
	// result's fourth float is 1e15.
	Vector3 operator+(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r;
		r.Define(a.x + b.x, a.y + b.y, a.z + b.z);
		return r;
	}

	Vector3 operator-(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r;
		r.Define(a.x - b.x, a.y - b.y, a.z - b.z);
		return r;
	}

	Vector3 operator-(const Vector3 &a)
	{
		Vector3 r;
		r.Define(-a.x, -a.y, -a.z);
		return r;
	}

	Vector3 operator*(float s, const Vector3 &a)
	{
		Vector3 r;
		r.Define(a.x * s, a.y * s, a.z * s);
		return r;
	}

	Vector3 operator*(const Vector3 &a, float s)
	{
		return s * a;
	}

	Vector3 operator/(const Vector3 &a, float s)
	{
		Vector3 r;
		r.Define(a.x / s, a.y / s, a.z / s);
		return r;
	}

	Vector3 operator/(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r(a);
		r /= b;
		return r;
	}

	bool operator!=(const Vector3 &a, const Vector3 &b)
	{
		return a.x != b.x || a.y != b.y || a.z != b.z;
	}

	Vector3 Cross(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r;
		CrossProduct(r, a, b);
		return r;
	}

	void Add(Vector3 &out, const Vector3 &a, const Vector3 &b)
	{
		out.Define(a.x + b.x, a.y + b.y, a.z + b.z);
	}

	void Subtract(Vector3 &out, const Vector3 &a, const Vector3 &b)
	{
		out.Define(a.x - b.x, a.y - b.y, a.z - b.z);
	}

	void Multiply(Vector3 &out, const Vector3 &a, const Vector3 &b)
	{
		out.Define(a.x * b.x, a.y * b.y, a.z * b.z);
	}

	void Scale(Vector3 &out, float s, const Vector3 &v)
	{
		out.Define(s * v.x, s * v.y, s * v.z);
	}

	void AddScaledInto(Vector3 &out, const Vector3 &a, float s, const Vector3 &b)
	{
		out.Define(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z);
	}

	void CrossProduct(Vector3 &out, const Vector3 &a, const Vector3 &b)
	{
		// Through temporaries so out may alias an operand.
		float x = a.y * b.z - b.y * a.z;
		float y = a.z * b.x - b.z * a.x;
		float z = a.x * b.y - b.x * a.y;
		out.Define(x, y, z);
	}

	void Reflect(Vector3 &out, const Vector3 &n, const Vector3 &v)
	{
		Vector3 r(v);
		// With a unit n this flips the part of v along n: for n = (0,0,1) and v = (1,0,−1) the dot
		// product is −1, so 2n is added and the result is (1,0,1).
		r.AddScaled(-2.f * DotProduct(n, v), n);
		out = r;
	}

	Vector3 ComponentMax(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r;
		r.Define(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
		return r;
	}

	Vector3 ComponentMin(const Vector3 &a, const Vector3 &b)
	{
		Vector3 r;
		r.Define(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
		return r;
	}

	void Swap(Vector3 &a, Vector3 &b)
	{
		Vector3 t;
		t.Define(a);
		a.Define(b);
		b.Define(t);
	}

	bool Normalise(Vector3 &v)
	{
		return v.Normalise();
	}

	bool WithinDistance(const Vector3 &a, const Vector3 &b, float d)
	{
		return !(b - a).LongerThan(d);
	}

	float DotDifference(const Vector3 &a, const Vector3 &b, const Vector3 &c)
	{
		return a.x * (b.x - c.x) + a.y * (b.y - c.y) + a.z * (b.z - c.z);
	}

	float SignedDistance(const Vector3 &a, const Vector3 &b, const Vector3 &n)
	{
		// Positive when a lies on the side of b that n points to, and a true distance only for a
		// unit n.
		return DotDifference(n, a, b);
	}

	void Lerp(Vector3 &out, float t, const Vector3 &a, const Vector3 &b)
	{
		Vector3 r(a);
		// t is not clamped: 0 gives a, 1 gives b, and values outside continue along the line.
		r *= 1.f - t;
		r.AddScaled(t, b);
		out = r;
	}

	void CatmullRom(Vector3 &out, float t, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, const Vector3 &p3)
	{
		// The curve runs from p1 at t = 0 to p2 at t = 1, while p0 and p3 only shape it. At t = 1
		// the terms add up to 2·p2, which the final halving turns into p2.
		float t2 = t * t, t3 = t2 * t;
		Vector3 r = 2.f * p1;
		r += t * (p2 - p0);
		r += t2 * (2.f * p0 - 5.f * p1 + 4.f * p2 - p3);
		r += t3 * (-p0 + 3.f * p1 - 3.f * p2 + p3);
		r *= 0.5f;
		out.Define(r);
	}

	void ClosestApproach(float &s, float &t, const Vector3 &p1, const Vector3 &d1, const Vector3 &p2, const Vector3 &d2)
	{
		Vector3 w = p1 - p2;
		float b = DotProduct(d1, d2);
		float a = DotProduct(d1, d1);
		float c = DotProduct(d2, d2);
		// For unit directions den is the squared sine of the angle between the lines, so the limit
		// 1e-4 is about 0.01 radians. Above it, p1 + s·d1 and p2 + t·d2 are the nearest points: p1
		// = (0,0,0), d1 = (1,0,0), p2 = (2,−3,0) and d2 = (0,1,0) give s = 2 and t = 3, both at
		// (2,0,0).
		float den = a * c - b * b;
		if (den > 1e-4f)
		{
			float r = 1.f / den;
			float d1w = DotProduct(d1, w), d2w = DotProduct(d2, w);
			s = r * (-c * d1w + b * d2w);
			t = r * (-b * d1w + a * d2w);
		}
		else if (b >= 1.f)
		{
			// Nearly parallel lines have no well-determined nearest pair, so callers get huge
			// parameters of opposite sign instead.
			s = 1e23f;
			t = -1e23f;
		}
		else
		{
			s = -1e23f;
			t = 1e23f;
		}
	}

	namespace
	{
		// Parameter along d where the line from p meets the plane; false when parallel.
		bool PlaneParameter(float &t, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d)
		{
			float den = DotProduct(n, d);
			if (std::fabs(den) < 1e-9f)
				return false;
			// The length of n cancels here. With a = (0,0,5), n = (0,0,1), p at the origin and d =
			// (0,0,10), t is 5 / 10 = 0.5.
			t = (DotProduct(a, n) - DotProduct(p, n)) / den;
			return true;
		}

		void PointOnLine(Vector3 &out, const Vector3 &p, float t, const Vector3 &d)
		{
			Vector3 r(p);
			r.AddScaled(t, d);
			out = r;
		}
	}

	bool IntersectSegmentWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d)
	{
		float t;
		// The segment runs from p to p + d, ends included. The parallel test must come first,
		// because t is unset when it fails.
		if (!PlaneParameter(t, a, n, p, d) || t > 1.f || t < 0.f)
			return false;
		PointOnLine(out, p, t, d);
		return true;
	}

	bool IntersectSegmentWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d, float e)
	{
		float t;
		if (!PlaneParameter(t, a, n, p, d))
			return false;
		// e is a length along the segment, converted to parameter units: 0.1 with |d| = 2 widens
		// the range to −0.05 to 1.05. A zero d has already been rejected as parallel.
		float margin = e / d.Magnitude();
		if (t > 1.f + margin || t < -margin)
			return false;
		PointOnLine(out, p, t, d);
		return true;
	}

	bool IntersectRayWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &o, float maximum, const Vector3 &d)
	{
		float den = DotProduct(n, d);
		if (std::fabs(den) < 1e-9f)
			return false;
		// t counts lengths of d, so maximum is a distance only when d is a unit vector.
		float t = DotDifference(n, a, o) / den;
		if (t > maximum || t < 0.f)
			return false;
		PointOnLine(out, o, t, d);
		return true;
	}

	float IntersectLineWithPlane(Vector3 &out, const Vector3 &a, const Vector3 &n, const Vector3 &p, const Vector3 &d)
	{
		float t;
		if (!PlaneParameter(t, a, n, p, d))
			return 1e10f;
		PointOnLine(out, p, t, d);
		return t;
	}

	void Multiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		Vector3 r;
		for (int i = 0; i < 3; i++)
		{
			const float *row = m.RowPointer(i);
			r[i] = row[0] * v.x + row[1] * v.y + row[2] * v.z;
		}
		out = r;
	}

	void Multiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		float r[3];
		for (int i = 0; i < 3; i++)
		{
			const float *row = m.RowPointer(i);
			// row[3] is added unscaled, as if v had a fourth component of 1.
			r[i] = row[0] * v.x + row[1] * v.y + row[2] * v.z + row[3];
		}
		out.Define(r[0], r[1], r[2]);
	}

	void TransposeMultiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		const float *e = m;
		float r[3];
		// Stepping by 4 walks down the columns, which multiplies by the transpose; the translation
		// comes from elements 12 to 14.
		for (int i = 0; i < 3; i++)
			r[i] = e[i] * v.x + e[4 + i] * v.y + e[8 + i] * v.z + e[12 + i];
		out.Define(r[0], r[1], r[2]);
	}

	void TransposeMultiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		const float *e = m;
		float r[3];
		for (int i = 0; i < 3; i++)
			r[i] = e[i] * v.x + e[4 + i] * v.y + e[8 + i] * v.z;
		out.Define(r[0], r[1], r[2]);
	}

	void RowVectorTimes(Vector3 &out, const Vector3 &v, const Matrix4x4 &m)
	{
		Vector3 r;
		TransposeMultiply3(r, m, v);
		out = r;
	}

	void AccumulateMultiply3(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		float r[3];
		for (int i = 0; i < 3; i++)
		{
			const float *row = m.RowPointer(i);
			r[i] = row[0] * v.x + row[1] * v.y + row[2] * v.z;
		}
		out.x += r[0];
		out.y += r[1];
		out.z += r[2];
	}

	void SubtractMultiply4(Vector3 &out, const Matrix4x4 &m, const Vector3 &v)
	{
		float r[4];
		const float *vv = v;
		for (int i = 0; i < 4; i++)
		{
			const float *row = m.RowPointer(i);
			// Unlike Multiply4 this uses v's fourth float as it stands and also changes out's, so
			// both must be set beforehand.
			r[i] = row[0] * vv[0] + row[1] * vv[1] + row[2] * vv[2] + row[3] * vv[3];
		}
		float *o = out;
		for (int i = 0; i < 4; i++)
			o[i] -= r[i];
	}

	void SetCrossProductMatrix(Matrix4x4 &m, const Vector3 &v)
	{
		float *e = m;
		// Only the six off-diagonal elements are written. m·u equals v × u provided the caller has
		// zeroed the upper-left diagonal.
		e[1] = -v.z;
		e[2] = v.y;
		e[4] = v.z;
		e[6] = -v.x;
		e[8] = -v.y;
		e[9] = v.x;
	}

	namespace
	{
		void PointInertia(Matrix4x4 &m, float mass, const Vector3 &r, float sign)
		{
			// Accumulates mass·(r²·I − r·rᵀ) into the upper-left 3x3 block. With sign 1, a mass of
			// 2 at (1,0,0) adds 0, 2 and 2 along the diagonal.
			float r2 = r.SquaredMagnitude();
			const float *rr = r;
			float *e = m;
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
				{
					if (i == j)
						e[4 * i + i] += sign * mass * (r2 - rr[i] * rr[i]);
					else
						e[4 * i + j] -= sign * mass * rr[i] * rr[j];
				}
		}
	}

	void AddPointInertia(Matrix4x4 &m, float mass, const Vector3 &r)
	{
		PointInertia(m, mass, r, 1.f);
	}

	void SubtractPointInertia(Matrix4x4 &m, float mass, const Vector3 &r)
	{
		// Undoes AddPointInertia for the same mass and position, up to rounding.
		PointInertia(m, mass, r, -1.f);
	}

	void GetRow(const Matrix4x4 &m, Vector3 &out, unsigned row)
	{
		// Four floats are written, so out's fourth float is replaced too.
		for (unsigned c = 0; c < 4; c++)
			out[c] = m(row, c);
	}

	void GetColumn(const Matrix4x4 &m, Vector3 &out, unsigned column)
	{
		for (unsigned r = 0; r < 4; r++)
			out[r] = m(r, column);
	}
}
