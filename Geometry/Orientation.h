#pragma once
// Position and rotation of an object. The quaternion is the master copy; the
// row-vector transform (local axes in rows 0-2, position in row 3) and its
// inverse are rebuilt from it on demand. A non-uniform scale lasts only until
// the next rebuild.
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

#include <iosfwd>

namespace vanto::math
{
	class Orientation
	{
	public:
		// Bytes of the binary stream form.
		static constexpr size_t StreamSize = 154;

		Orientation();
		// Copies, then rebuilds and normalises the copy.
		Orientation(const Orientation &o);
		// Plain copy of every member; nothing is rebuilt.
		Orientation &operator=(const Orientation &o) = default;
		explicit Orientation(const Quaternion &q);
		explicit Orientation(const Matrix4x4 &m);
		explicit Orientation(const float *m16);
		~Orientation() = default;

		void Define(const Quaternion &q);
		void Define(float s, float x, float y, float z);
		// Not normalised.
		void SetQuaternion(const Quaternion &q);
		// Takes the matrix as the transform; the inverse is left as it was
		// (DefineWithInverse recomputes it).
		void Define(const Matrix4x4 &m);
		void DefineWithInverse(const Matrix4x4 &m);
		void SetMatrix(const Matrix4x4 &m);
		void SetMatrix(const float *m16);
		void DefineFromYZ(const Vector3 &a, const Vector3 &b);
		void DefineAxes(const Vector3 &x, const Vector3 &y, const Vector3 &z);
		void DefineAxes(const Vector3 &x, const Vector3 &y, const Vector3 &z, const Vector3 &position);
		void Reset();
		// up is the index of the world's up axis (0, 1 or 2).
		void SetEulerAngles(float heading, float pitch, float bank, unsigned up);
		void SetEulerAnglesQuarterTurn(float heading, float pitch, float bank);
		void SetZXZAngles(float a, float b, float c);
		void SetScale(float a, float b, float c);

		Vector3 GetPosition() const;
		void SetPosition(const Vector3 &p);
		void Move(const Vector3 &d);
		void Translate(const Vector3 &d) { Move(d); }
		void LocalMove(const Vector3 &d);
		void LocalTranslate(const Vector3 &d) { LocalMove(d); }

		// Rotation about a world axis, applied after the current one.
		void Rotate(float angle, const Vector3 &axis);
		// Rotation about an axis in local coordinates.
		void LocalRotate(float angle, const Vector3 &axis);
		// v's length is the sine of the angle, in local coordinates.
		void LocalRotateByVector(const Vector3 &v);
		// First-order rotation; the matrix is rebuilt later, on demand.
		void RotateSmall(float angle, const Vector3 &axis);

		const Matrix4x4 &GetMatrix();
		// Recomputes the inverse on every call.
		const Matrix4x4 &GetInverseMatrix();
		const Quaternion &GetQuaternion() const { return quaternion; }
		bool IsMatrixValid() const { return MatrixValid; }
		bool HasScale() const { return hasScale; }
		void GetXAxis(Vector3 &out) const;
		void GetYAxis(Vector3 &out) const;
		void GetZAxis(Vector3 &out) const;
		// The axes in storage owned by each function, overwritten by the next call.
		const Vector3 &Tx() const;
		const Vector3 &Ty() const;
		const Vector3 &Tz() const;

		// These need a valid matrix (rebuild first).
		void LocalToGlobalPosition(Vector3 &out, const Vector3 &p) const;
		void LocalToGlobalDirection(Vector3 &out, const Vector3 &d) const;
		void GlobalToLocalPosition(Vector3 &out, const Vector3 &p) const;
		void GlobalToLocalDirection(Vector3 &out, const Vector3 &d) const;
		void LocalToGlobalNormal(Vector3 &out, const Vector3 &n) const;
		void GlobalToLocalNormal(Vector3 &out, const Vector3 &n) const;

		// (heading, pitch, bank) for a z-up world.
		void GetEulerAngles(Vector3 &out);
		Vector3 GetMatrixAngles() const;
		float GetLargestScale() const { return largestScale; }
		float GetLargestInverseScale() const { return largestInverseScale; }

		// This becomes the transform from a's local frame to b's; either may be null.
		void SetRelative(Orientation *a, Orientation *b);
		// out's matrix = b's matrix · this inverse.
		void GetRelative(Orientation &out, const Orientation &b) const;

		void EnsureMatrixValid();
		void UpdateInverse();

		// Raw little-endian stream form (StreamSize bytes). Read leaves the
		// orientation unchanged and returns false on a short stream.
		void Write(std::ostream &os) const;
		bool Read(std::istream &is);

	private:
		void Invalidate();
		void SetQuaternionFromMatrix();
		void AxisFromQuaternion(Vector3 &out, int axis) const;
		void UpdateScales();
		// Normal n through the 3x3 part of m, renormalised.
		void TransformNormal(Vector3 &out, const Matrix4x4 &m, const Vector3 &n) const;

		Quaternion quaternion;
		Matrix4x4 matrix;
		bool MatrixValid;
		Matrix4x4 inverse;
		float largestScale;
		float largestInverseScale;
		bool hasScale;
	};

	std::ostream &operator<<(std::ostream &os, const Orientation &o);
	std::istream &operator>>(std::istream &is, Orientation &o);

	// Heading about the up axis, pitch about the turned x axis, bank about the
	// turned forward axis; not normalised. An up index above 2 throws Vector3::BadSize.
	void QuaternionFromEulerAngles(Quaternion &q, float heading, float pitch, float bank, unsigned up);
	// Round trips through orientations; returns the number of failed checks.
	int TestOrientation();
}
