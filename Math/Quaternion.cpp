/*
 * Builds, combines and applies rotations held as a vector part x, y, z and a scalar s, and
 * converts them to and from matrices. Rotation formulas assume unit length and do not restore it,
 * so callers normalise where products or rounding drift. MultiplyQuaternions carries the other
 * products, and in p·q the rotation q acts first. QuaternionToMatrix and MatrixToQuaternion share
 * the row-vector layout, while QuaternionToColumnMatrix writes its transpose.
 */
#include "Math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace vanto::math
{
	Quaternion::Quaternion(float s_, float x_, float y_, float z_, bool normalise) : x(x_), y(y_), z(z_), s(s_)
	{
		// The conjugates built below pass false so that their scale is kept.
		if (normalise)
			Normalise();
	}

	void Quaternion::Define(float s_, float x_, float y_, float z_)
	{
		x = x_;
		y = y_;
		z = z_;
		s = s_;
	}

	void Quaternion::Define(float angle, const Vector3 &axis)
	{
		// The axis must have unit length. A quarter turn about z gives s = z = 0.7071.
		float sh = std::sin(angle / 2.f);
		s = std::cos(angle / 2.f);
		x = sh * axis.x;
		y = sh * axis.y;
		z = sh * axis.z;
	}

	void Quaternion::DefineFromSineVector(const Vector3 &v)
	{
		// The length of v is the sine of the angle, so it must not exceed 1 and turns beyond 90
		// degrees cannot be expressed. As sin(2h) = 2·sin(h)·cos(h), dividing v by 2c leaves the
		// axis times sin(h). A length of 1 gives h = 45 degrees and a vector part of length
		// 0.7071.
		float h = std::asin(v.Magnitude()) / 2.f;
		float c = std::cos(h);
		s = c;
		x = v.x / (2.f * c);
		y = v.y / (2.f * c);
		z = v.z / (2.f * c);
	}

	float Quaternion::DefineSmallRotation(float angle, const Vector3 &axis)
	{
		float half = angle / 2.f;
		x = half * axis.x;
		y = half * axis.y;
		z = half * axis.z;
		// Takes sin(h) as h and cos(h) as 1, then normalises. An angle of 0.1 about a unit axis
		// gives a length of about 1.00125, which is returned.
		s = 1.f;
		float n = std::sqrt(x * x + y * y + z * z + 1.f);
		if (n != 0.f)
		{
			x /= n;
			y /= n;
			z /= n;
			s /= n;
		}
		return n;
	}

	void Quaternion::Normalise()
	{
		float n = std::sqrt(x * x + y * y + z * z + s * s);
		if (n == 0.f)
		{
			// A zero quaternion becomes the identity instead of NaN.
			s = 1.f;
			return;
		}
		x /= n;
		y /= n;
		z /= n;
		s /= n;
	}

	void MultiplyQuaternions(Quaternion &out, const Quaternion &p, const Quaternion &q)
	{
		// The local result lets out be p or q, which PreMultiply relies on.
		Quaternion r;
		r.x = p.s * q.x + q.s * p.x + (p.y * q.z - q.y * p.z);
		r.y = p.s * q.y + q.s * p.y + (p.z * q.x - q.z * p.x);
		r.z = p.s * q.z + q.s * p.z + (p.x * q.y - q.x * p.y);
		r.s = p.s * q.s - (p.x * q.x + p.y * q.y + p.z * q.z);
		out = r;
	}

	void DivideQuaternions(Quaternion &out, const Quaternion &a, const Quaternion &b)
	{
		// Multiplies by the conjugate, which is the inverse only when b has unit length; then
		// (a·b)/b gives a back.
		MultiplyQuaternions(out, a, Quaternion(b.s, -b.x, -b.y, -b.z, false));
	}

	void ConjugateTimes(Quaternion &out, const Quaternion &a, const Quaternion &b)
	{
		// For a unit a this is the rotation r for which a·r = b.
		MultiplyQuaternions(out, Quaternion(a.s, -a.x, -a.y, -a.z, false), b);
	}

	Quaternion Quaternion::operator*(const Quaternion &q) const
	{
		Quaternion r;
		MultiplyQuaternions(r, *this, q);
		return r;
	}

	Quaternion Quaternion::operator/(const Quaternion &q) const
	{
		Quaternion r;
		DivideQuaternions(r, *this, q);
		return r;
	}

	void Quaternion::PreMultiply(const Quaternion &q)
	{
		MultiplyQuaternions(*this, q, *this);
	}

	void RotateVector(Vector3 &out, const Quaternion &q, const Vector3 &v)
	{
		Vector3 qv(q.x, q.y, q.z);
		float h = DotProduct(qv, v);
		// p is the vector part of q·v and -h its scalar part; the next line multiplies by the
		// conjugate. A q that is not of unit length scales the result by its squared length.
		Vector3 p = q.s * v + Cross(qv, v);
		Vector3 r = h * qv + q.s * p + Cross(qv, p);
		out.Define(r);
	}

	void InverseRotateVector(Vector3 &out, const Quaternion &q, const Vector3 &v)
	{
		Vector3 qv(q.x, q.y, q.z);
		float h = DotProduct(qv, v);
		// Flipping the sign of both cross products is the same as rotating by the conjugate.
		Vector3 p = q.s * v - Cross(qv, v);
		Vector3 r = h * qv + q.s * p - Cross(qv, p);
		out.Define(r);
	}

	Vector3 Quaternion::Rotate(const Vector3 &v) const
	{
		Vector3 r;
		RotateVector(r, *this, v);
		return r;
	}

	void Vector3::AddRotated(const Quaternion &q, const Vector3 &v)
	{
		Vector3 r;
		RotateVector(r, q, v);
		*this += r;
	}

	// Clamped so that rounding just past ±1 gives the end angle, not NaN.
	float Quaternion::Angle() const
	{
		// The range is 0 to 2π, so q and -q differ: s = 0.5 gives 120 degrees, s = -0.5 gives 240.
		return 2.f * std::acos(std::clamp(s, -1.f, 1.f));
	}

	float Quaternion::AngleAboutAxis(const Vector3 &axis) const
	{
		// Projects the vector part on a unit axis, giving a signed angle from -π to π.
		return 2.f * std::asin(std::clamp(x * axis.x + y * axis.y + z * axis.z, -1.f, 1.f));
	}

	void QuaternionToMatrix(Matrix4x4 &m, const Quaternion &q)
	{
		double x = q.x, y = q.y, z = q.z, s = q.s;
		// Only the 3x3 block is written; the caller must set the fourth row and column, as
		// RotateMatrix does with an identity.
		float *e = m;
		e[0] = float(x * x - y * y - z * z + s * s);
		e[1] = float(2.0 * (x * y + z * s));
		e[2] = float(2.0 * (x * z - y * s));
		e[4] = float(2.0 * (x * y - z * s));
		e[5] = float(-x * x + y * y - z * z + s * s);
		e[6] = float(2.0 * (y * z + x * s));
		e[8] = float(2.0 * (x * z + y * s));
		e[9] = float(2.0 * (y * z - x * s));
		e[10] = float(-x * x - y * y + z * z + s * s);
	}

	void QuaternionToColumnMatrix(Matrix4x4 &m, const Quaternion &q)
	{
		const float x = q.x, y = q.y, z = q.z, s = q.s;
		float *e = m;
		e[0] = x * x - y * y - z * z + s * s;
		e[4] = float(2.0 * (x * y + z * s));
		e[8] = float(2.0 * (x * z - y * s));
		e[1] = float(2.0 * (x * y - z * s));
		e[5] = -x * x + y * y - z * z + s * s;
		e[9] = float(2.0 * (y * z + x * s));
		e[2] = float(2.0 * (x * z + y * s));
		e[6] = float(2.0 * (y * z - x * s));
		e[10] = -x * x - y * y + z * z + s * s;
	}

	void MatrixToQuaternion(Quaternion &q, const Matrix4x4 &m)
	{
		// T = the transpose of m: T(i, j) = m(j, i).
		auto t = [&m](int i, int j) { return m.m[4 * j + i]; };
		// For a rotation this sum is 4s², so S below is 4|s| and each difference of opposite
		// elements is 4s times a component.
		double tr = double(t(0, 0)) + double(t(1, 1)) + double(t(2, 2)) + 1.0;
		if (tr > 0.0)
		{
			double S = 2.0 * std::sqrt(tr);
			q.s = float(0.25 * S);
			q.x = float((t(2, 1) - t(1, 2)) / S);
			q.y = float((t(0, 2) - t(2, 0)) / S);
			q.z = float((t(1, 0) - t(0, 1)) / S);
		}
		else
		{
			// Near a half turn s is too small to divide by, so the largest diagonal element picks
			// the component to start from. For diag(1, -1, -1), i is 0, r is 2 and the result is x
			// = -1, the same half turn as x = 1.
			static const int next[3] = {1, 2, 0};
			int i = 0;
			if (t(1, 1) > t(0, 0))
				i = 1;
			if (t(2, 2) > t(i, i))
				i = 2;
			int j = next[i], k = next[j];
			float c[3];
			float r = std::sqrt(t(i, i) - (t(j, j) + t(k, k)) + 1.f);
			c[i] = 0.5f * r;
			if (r != 0.f)
				r = 0.5f / r;
			c[j] = (t(i, j) + t(j, i)) * r;
			c[k] = (t(i, k) + t(k, i)) * r;
			float w = (t(j, k) - t(k, j)) * r;
			// w has the opposite sign to the first branch's differences, so the vector part is
			// negated to match.
			q.x = -c[0];
			q.y = -c[1];
			q.z = -c[2];
			q.s = w;
		}
		q.Normalise();
	}

	Quaternion MatrixToQuaternion(const Matrix4x4 &m)
	{
		Quaternion q;
		MatrixToQuaternion(q, m);
		return q;
	}

	void Slerp(Quaternion &out, const Quaternion &q1, const Quaternion &q2, float t)
	{
		Quaternion q = q2;
		// The hemisphere test needs the whole four-component dot product: the
		// vector parts alone can pick the long way round.
		float d = q1.x * q.x + q1.y * q.y + q1.z * q.z + q1.s * q.s;
		// q and -q are the same rotation; negating one takes the shorter arc.
		if (d < 0.f)
		{
			d = -d;
			q = Quaternion(-q.s, -q.x, -q.y, -q.z, false);
		}
		Quaternion r;
		// Below about 1.8 degrees between the quaternions sin(theta) nears zero, so a straight
		// blend, normalised afterwards, replaces the division.
		if (d > 0.9995f)
		{
			r.x = q1.x + t * (q.x - q1.x);
			r.y = q1.y + t * (q.y - q1.y);
			r.z = q1.z + t * (q.z - q1.z);
			r.s = q1.s + t * (q.s - q1.s);
		}
		else
		{
			d = std::clamp(d, -1.f, 1.f);
			float theta = std::acos(d);
			float a = std::sin((1.f - t) * theta), b = std::sin(t * theta), st = std::sin(theta);
			r.x = (q1.x * a + q.x * b) / st;
			r.y = (q1.y * a + q.y * b) / st;
			r.z = (q1.z * a + q.z * b) / st;
			r.s = (q1.s * a + q.s * b) / st;
		}
		r.Normalise();
		out = r;
	}

	Quaternion Slerp(const Quaternion &q1, const Quaternion &q2, float t)
	{
		Quaternion r;
		Slerp(r, q1, q2, t);
		return r;
	}

	Matrix4x4 RotateMatrix(const Matrix4x4 &m, float angle, const Vector3 &axis)
	{
		Quaternion q(angle, axis);
		q.Normalise();
		Matrix4x4 r = Matrix4x4::IdentityMatrix(), out;
		QuaternionToMatrix(r, q);
		// With row vectors the new rotation acts before m.
		Multiply4x4(out, r, m);
		return out;
	}
}
