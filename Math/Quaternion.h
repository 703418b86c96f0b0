#pragma once
// Rotation quaternion stored as (x, y, z, s): vector part first, scalar last.
// A rotation by θ about the unit axis n is (n·sin(θ/2), cos(θ/2)).
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"

namespace vanto::math
{
	class Quaternion
	{
	public:
		float x, y, z, s;

		Quaternion() : x(0.f), y(0.f), z(0.f), s(1.f) {}
		Quaternion(const Quaternion &) = default;
		Quaternion &operator=(const Quaternion &) = default;
		// Scalar first among the arguments.
		Quaternion(float s_, float x_, float y_, float z_, bool normalise = true);
		Quaternion(float angle, const Vector3 &axis) { Define(angle, axis); }

		void Define(float s_, float x_, float y_, float z_);
		// The axis is used as given, not normalised.
		void Define(float angle, const Vector3 &axis);
		// v's length is the sine of the angle (as for the cross product of two
		// unit vectors); valid up to 90 degrees.
		void DefineFromSineVector(const Vector3 &v);
		// First-order rotation for small angles, normalised; returns the length divided by.
		float DefineSmallRotation(float angle, const Vector3 &axis);
		void Reset() { x = y = z = 0.f, s = 1.f; }
		// A zero quaternion becomes the identity.
		void Normalise();

		Quaternion operator*(const Quaternion &q) const;
		// this·conj(q)
		Quaternion operator/(const Quaternion &q) const;
		// this = q·this: applies q after the current rotation.
		void PreMultiply(const Quaternion &q);
		Vector3 Rotate(const Vector3 &v) const;

		float Angle() const;
		// The angle of the rotation about that unit axis.
		float AngleAboutAxis(const Vector3 &axis) const;
	};
	static_assert(sizeof(Quaternion) == 16, "Quaternion is four floats");

	void MultiplyQuaternions(Quaternion &out, const Quaternion &a, const Quaternion &b);
	// a·conj(b)
	void DivideQuaternions(Quaternion &out, const Quaternion &a, const Quaternion &b);
	// conj(a)·b
	void ConjugateTimes(Quaternion &out, const Quaternion &a, const Quaternion &b);

	void RotateVector(Vector3 &out, const Quaternion &q, const Vector3 &v);
	void InverseRotateVector(Vector3 &out, const Quaternion &q, const Vector3 &v);

	// Upper-left 3x3 block for row vectors: row i is the image of axis i.
	void QuaternionToMatrix(Matrix4x4 &m, const Quaternion &q);
	// The transposed block, for column vectors.
	void QuaternionToColumnMatrix(Matrix4x4 &m, const Quaternion &q);
	// Unit quaternion of the rotation in m's upper-left block.
	void MatrixToQuaternion(Quaternion &q, const Matrix4x4 &m);
	Quaternion MatrixToQuaternion(const Matrix4x4 &m);
	// Spherical interpolation along the shorter arc, normalised.
	void Slerp(Quaternion &out, const Quaternion &q1, const Quaternion &q2, float t);
	Quaternion Slerp(const Quaternion &q1, const Quaternion &q2, float t);
	// The rotation by angle about axis, applied before m.
	Matrix4x4 RotateMatrix(const Matrix4x4 &m, float angle, const Vector3 &axis);
}
