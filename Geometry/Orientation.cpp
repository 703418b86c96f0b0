/*
 * Holds a rotation as a quaternion and as a matrix with its inverse, and converts between them.
 * Rotations change the quaternion and rebuild the matrix from it; the matrix and axis setters go
 * the other way. Position and scale exist only in the matrix: a rebuild drops the scale, so
 * SetScale comes after any rotation. MatrixValid says whether the matrix matches the quaternion,
 * and the const transforms assert it because they cannot rebuild. A packed binary stream form and
 * a self-test that counts failures complete the code.
 */
#include "Geometry/Orientation.h"
#include "Base/Reports.h"
#include "Math/Constants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

namespace vanto::math
{
	static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");
	static_assert(sizeof(float) == 4);

	namespace
	{
		float Dot3(const float *a, const float *b)
		{
			return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
		}
	}

	// MatrixValid starts false, so EnsureMatrixValid, or a call that leads to it, has to run
	// before the const transforms are used.
	Orientation::Orientation() : MatrixValid(false), largestScale(1.f), largestInverseScale(1.f), hasScale(false)
	{
		matrix.Identity();
		// Zeroed rather than left undefined, so the stream form never carries stale memory.
		inverse.Zero();
	}

	Orientation::Orientation(const Orientation &o)
		: quaternion(o.quaternion), matrix(o.matrix), MatrixValid(o.MatrixValid), inverse(o.inverse),
		  largestScale(o.largestScale), largestInverseScale(o.largestInverseScale), hasScale(o.hasScale)
	{
		// If the source had a rebuild pending, it is done here, so the copy can be used at once.
		EnsureMatrixValid();
		quaternion.Normalise();
	}

	Orientation::Orientation(const Quaternion &q)
		: quaternion(q), MatrixValid(false), largestScale(1.f), largestInverseScale(1.f), hasScale(false)
	{
		matrix.Identity();
		inverse.Zero();
		EnsureMatrixValid();
		quaternion.Normalise();
	}

	Orientation::Orientation(const Matrix4x4 &m)
		: matrix(m), MatrixValid(true), largestScale(1.f), largestInverseScale(1.f), hasScale(false)
	{
		SetQuaternionFromMatrix();
		// A valid matrix with a zero inverse would make every relative transform zero.
		UpdateInverse();
	}

	Orientation::Orientation(const float *m16) : Orientation(Matrix4x4(m16))
	{
	}

	// Not deferred: the matrix and inverse are rebuilt before this returns, and any scale is gone.
	void Orientation::Invalidate()
	{
		MatrixValid = false;
		EnsureMatrixValid();
	}

	void Orientation::SetQuaternionFromMatrix()
	{
		MatrixToQuaternion(quaternion, matrix);
	}

	void Orientation::EnsureMatrixValid()
	{
		if (MatrixValid)
			return;
		// Cleared before UpdateInverse, which branches on hasScale: the rebuilt rows are of unit
		// length again and need no division.
		hasScale = false;
		largestScale = largestInverseScale = 1.f;
		QuaternionToMatrix(matrix, quaternion);
		matrix.m[15] = 1.f;
		UpdateInverse();
		MatrixValid = true;
	}

	// The rows of the matrix are the axes, at right angles to each other, so the inverse is the
	// transpose with each axis divided by its squared length. For an axis (2, 0, 0) and position
	// (6, 0, 0), rr is 4, the inverse entry is 2 / 4 = 0.5 and its offset -12 / 4 = -3, which
	// takes x = 6 back to 0. A scaled axis must not have length 0.
	void Orientation::UpdateInverse()
	{
		matrix.Transpose(inverse);
		const float *t = matrix.m + 12;
		for (int j = 0; j < 3; j++)
		{
			const float *r = matrix.m + 4 * j;
			if (hasScale)
			{
				float rr = Dot3(r, r);
				for (int i = 0; i < 3; i++)
					inverse.m[4 * i + j] /= rr;
				inverse.m[12 + j] = -Dot3(t, r) / rr;
			}
			else
				inverse.m[12 + j] = -Dot3(t, r);
		}
		// The transpose moved the position into this column; it has to be cleared for the inverse
		// to stay affine.
		inverse.m[3] = inverse.m[7] = inverse.m[11] = 0.f;
		inverse.m[15] = 1.f;
	}

	void Orientation::UpdateScales()
	{
		auto largest = [](const Matrix4x4 &m) {
			// Squared lengths are compared, so a single root at the end is enough.
			float l = 0.f;
			for (int r = 0; r < 3; r++)
				l = std::max(l, Dot3(m.m + 4 * r, m.m + 4 * r));
			return std::sqrt(l);
		};
		largestScale = largest(matrix);
		largestInverseScale = largest(inverse);
	}

	void Orientation::Define(const Quaternion &q)
	{
		quaternion = q;
		quaternion.Normalise();
		Invalidate();
	}

	void Orientation::Define(float s, float x, float y, float z)
	{
		Define(Quaternion(s, x, y, z, false));
	}

	// Unlike Define, this does not normalise: the caller passes a unit quaternion.
	void Orientation::SetQuaternion(const Quaternion &q)
	{
		quaternion = q;
		Invalidate();
	}

	void Orientation::Define(const Matrix4x4 &m)
	{
		matrix = m;
		SetQuaternionFromMatrix();
		MatrixValid = true;
	}

	// Refreshes the inverse too, which SetRelative and GetRelative read directly. hasScale keeps
	// its value and decides how that inverse is formed.
	void Orientation::DefineWithInverse(const Matrix4x4 &m)
	{
		matrix = m;
		UpdateInverse();
		MatrixValid = true;
		SetQuaternionFromMatrix();
	}

	void Orientation::SetMatrix(const Matrix4x4 &m)
	{
		matrix = m;
		SetQuaternionFromMatrix();
	}

	void Orientation::SetMatrix(const float *m16)
	{
		SetMatrix(Matrix4x4(m16));
	}

	// b fixes the Z axis; a only settles which way Y points. With a = (0, 1, 0) and b = (0, 0, 1)
	// the products give X = (1, 0, 0), Y = a and Z = b. Nothing is normalised, so the inputs must
	// be unit vectors at right angles for the rows to have unit length.
	void Orientation::DefineFromYZ(const Vector3 &a, const Vector3 &b)
	{
		Vector3 x = Cross(a, b);
		Vector3 y = Cross(b, x);
		Vector3 z = Cross(x, y);
		matrix.InsertRow(0, x);
		matrix.InsertRow(1, y);
		matrix.InsertRow(2, z);
		SetQuaternionFromMatrix();
		MatrixValid = true;
	}

	void Orientation::DefineAxes(const Vector3 &x, const Vector3 &y, const Vector3 &z)
	{
		float test_x = 1.f - x.SquaredMagnitude();
		float test_y = 1.f - y.SquaredMagnitude();
		float test_z = 1.f - z.SquaredMagnitude();
		float text_xy = DotProduct(x, y);
		float text_yz = DotProduct(y, z);
		float text_zx = DotProduct(z, x);
		// Squaring makes the tolerance two-sided: a squared length or a dot product may be off by
		// about 0.316 either way, since 0.316 squared is about 0.1.
		VANTO_ASSERT(test_x*test_x<.1f);
		VANTO_ASSERT(test_y*test_y<.1f);
		VANTO_ASSERT(test_z*test_z<.1f);
		VANTO_ASSERT(text_xy*text_xy<.1f);
		VANTO_ASSERT(text_yz*text_yz<.1f);
		VANTO_ASSERT(text_zx*text_zx<.1f);
		matrix.Zero();
		matrix.InsertRow(0, x);
		matrix.InsertRow(1, y);
		matrix.InsertRow(2, z);
		MatrixValid = true;
		SetQuaternionFromMatrix();
	}

	void Orientation::DefineAxes(const Vector3 &x, const Vector3 &y, const Vector3 &z, const Vector3 &position)
	{
		// The axes go first because setting them zeroes the whole matrix, position included.
		// SetPosition then puts m[15] back to 1 and refreshes the inverse.
		DefineAxes(x, y, z);
		SetPosition(position);
	}

	void Orientation::Reset()
	{
		matrix.Identity();
		MatrixValid = true;
		quaternion.Reset();
		hasScale = false;
		largestScale = largestInverseScale = 1.f;
	}

	// Heading turns about the up axis (0, 1 or 2 for X, Y or Z), pitch about the X axis as the
	// heading left it, and bank about the forward axis as both left it. The rightmost factor of
	// the product acts first, so the order is heading, pitch, bank.
	void QuaternionFromEulerAngles(Quaternion &q, float heading, float pitch, float bank, unsigned up)
	{
		Vector3 upAxis(0, 0, 0);
		upAxis(up) = 1.f;
		Quaternion q0(heading, upAxis);
		Vector3 pitchAxis;
		RotateVector(pitchAxis, q0, Vector3(1, 0, 0));
		Quaternion q1(pitch, pitchAxis);
		Vector3 forward = up == 2 ? Vector3(0, 1, 0) : (up == 1 ? Vector3(0, 0, -1) : Vector3(1, 0, 0));
		Vector3 f0, f1;
		RotateVector(f0, q0, forward);
		RotateVector(f1, q1, f0);
		Quaternion q2(bank, f1);
		q = q2 * q1 * q0;
	}

	void Orientation::SetEulerAngles(float heading, float pitch, float bank, unsigned up)
	{
		QuaternionFromEulerAngles(quaternion, heading, pitch, bank, up);
		quaternion.Normalise();
		Invalidate();
	}

	void Orientation::SetEulerAnglesQuarterTurn(float heading, float pitch, float bank)
	{
		QuaternionFromEulerAngles(quaternion, heading, pitch, bank, 2);
		quaternion.Normalise();
		// The extra quarter turn is about the X axis as the three angles left it, and is applied
		// after them.
		Vector3 axis;
		RotateVector(axis, quaternion, Vector3(1, 0, 0));
		quaternion.PreMultiply(Quaternion(kHalfPiF, axis));
		quaternion.Normalise();
		Invalidate();
	}

	// Turns by a about Z, by b about the X axis that results, and by c about the Z axis that
	// results from both.
	void Orientation::SetZXZAngles(float a, float b, float c)
	{
		Quaternion q0(a, Vector3(0, 0, 1));
		Vector3 axis1;
		RotateVector(axis1, q0, Vector3(1, 0, 0));
		Quaternion q1(b, axis1);
		Vector3 z0, z1;
		RotateVector(z0, q0, Vector3(0, 0, 1));
		RotateVector(z1, q1, z0);
		Quaternion q2(c, z1);
		quaternion = q2 * q1 * q0;
		quaternion.Normalise();
		Invalidate();
	}

	void Orientation::SetScale(float a, float b, float c)
	{
		// Starts from an unscaled matrix, so scales replace one another: SetScale with 2 and then
		// with 3 gives 3, not 6. The position row is not scaled.
		Invalidate();
		const float k[3] = {a, b, c};
		for (int r = 0; r < 3; r++)
			for (int i = 0; i < 3; i++)
				matrix.m[4 * r + i] *= k[r];
		hasScale = true;
		UpdateInverse();
		UpdateScales();
	}

	Vector3 Orientation::GetPosition() const
	{
		Vector3 p(matrix.m[12], matrix.m[13], matrix.m[14]);
		p.w = matrix.m[15];
		return p;
	}

	void Orientation::SetPosition(const Vector3 &p)
	{
		matrix.m[12] = p.x;
		matrix.m[13] = p.y;
		matrix.m[14] = p.z;
		matrix.m[15] = 1.f;
		// Either branch refreshes the inverse, which contains the position. The rebuild relies on
		// QuaternionToMatrix leaving the position row alone.
		if (MatrixValid)
			UpdateInverse();
		else
			EnsureMatrixValid();
	}

	void Orientation::Move(const Vector3 &d)
	{
		SetPosition(GetPosition() + d);
	}

	void Orientation::LocalMove(const Vector3 &d)
	{
		// The local axes come from the matrix: make sure it is current.
		EnsureMatrixValid();
		Vector3 g;
		LocalToGlobalDirection(g, d);
		SetPosition(GetPosition() + g);
	}

	void Orientation::Rotate(float angle, const Vector3 &axis)
	{
		// Multiplying from the left applies the new turn after the present rotation, so the axis
		// is a global one.
		quaternion.PreMultiply(Quaternion(angle, axis));
		Invalidate();
	}

	void Orientation::LocalRotate(float angle, const Vector3 &axis)
	{
		EnsureMatrixValid();
		Vector3 globalAxis;
		// The local axis is made global so that the turn can be multiplied from the left, as in
		// Rotate.
		LocalToGlobalNormal(globalAxis, axis);
		if (angle != 0.f)
			quaternion.PreMultiply(Quaternion(angle, globalAxis));
		// A NaN angle or axis must still leave a usable rotation.
		for (float *c : {&quaternion.x, &quaternion.y, &quaternion.z, &quaternion.s})
			if (!std::isfinite(*c))
				*c = 0.f;
		quaternion.Normalise();
		Invalidate();
	}

	void Orientation::LocalRotateByVector(const Vector3 &v)
	{
		EnsureMatrixValid();
		Vector3 g;
		LocalToGlobalDirection(g, v);
		Quaternion dq;
		dq.DefineFromSineVector(g);
		quaternion.PreMultiply(dq);
		quaternion.Normalise();
		Invalidate();
	}

	// Leaves the rebuild pending, unlike the other rotations, so a run of small turns costs one
	// rebuild. Call EnsureMatrixValid or GetMatrix before the const transforms, which assert a
	// valid matrix.
	void Orientation::RotateSmall(float angle, const Vector3 &axis)
	{
		Quaternion dq;
		dq.DefineSmallRotation(angle, axis);
		quaternion.PreMultiply(dq);
		MatrixValid = false;
	}

	const Matrix4x4 &Orientation::GetMatrix()
	{
		EnsureMatrixValid();
		return matrix;
	}

	const Matrix4x4 &Orientation::GetInverseMatrix()
	{
		EnsureMatrixValid();
		// Recalculated on each call, because some setters, DefineFromYZ among them, change the
		// matrix alone.
		UpdateInverse();
		return inverse;
	}

	// Works out one row of the rotation matrix, so the axis getters can answer while a rebuild is
	// pending. For a quarter turn about Z, z and s are both the root of 0.5 and axis 0 comes out
	// as (0, 1, 0).
	void Orientation::AxisFromQuaternion(Vector3 &out, int axis) const
	{
		const float x = quaternion.x, y = quaternion.y, z = quaternion.z, s = quaternion.s;
		switch (axis)
		{
		case 0:
			out.Define(x * x - y * y - z * z + s * s, 2.f * (x * y + z * s), 2.f * (x * z - y * s));
			break;
		case 1:
			out.Define(2.f * (x * y - z * s), -x * x + y * y - z * z + s * s, 2.f * (y * z + x * s));
			break;
		default:
			out.Define(2.f * (x * z + y * s), 2.f * (y * z - x * s), -x * x - y * y + z * z + s * s);
			break;
		}
	}

	void Orientation::GetXAxis(Vector3 &out) const
	{
		if (MatrixValid)
			GetRow(matrix, out, 0);
		else
			AxisFromQuaternion(out, 0);
	}

	void Orientation::GetYAxis(Vector3 &out) const
	{
		if (MatrixValid)
			GetRow(matrix, out, 1);
		else
			AxisFromQuaternion(out, 1);
	}

	void Orientation::GetZAxis(Vector3 &out) const
	{
		if (MatrixValid)
			GetRow(matrix, out, 2);
		else
			AxisFromQuaternion(out, 2);
	}

	const Vector3 &Orientation::Tx() const
	{
		// One static serves every Orientation: the next Tx call on any object overwrites it, so
		// copy the value to keep it. Ty and Tz work the same way.
		static Vector3 axis;
		GetXAxis(axis);
		return axis;
	}

	const Vector3 &Orientation::Ty() const
	{
		static Vector3 axis;
		GetYAxis(axis);
		return axis;
	}

	const Vector3 &Orientation::Tz() const
	{
		static Vector3 axis;
		GetZAxis(axis);
		return axis;
	}

	void Orientation::LocalToGlobalPosition(Vector3 &out, const Vector3 &p) const
	{
		VANTO_ASSERT(MatrixValid);
		TransposeMultiply4(out, matrix, p);
	}

	void Orientation::LocalToGlobalDirection(Vector3 &out, const Vector3 &d) const
	{
		VANTO_ASSERT(MatrixValid);
		TransposeMultiply3(out, matrix, d);
	}

	void Orientation::GlobalToLocalPosition(Vector3 &out, const Vector3 &p) const
	{
		VANTO_ASSERT(MatrixValid);
		// Without scale, the dot product with each unit axis is enough. With an X scale of 2,
		// position 5 and p at 7, that would give 4, while the inverse gives the right 7 x 0.5 -
		// 2.5 = 1.
		if (hasScale)
			TransposeMultiply4(out, inverse, p);
		else
			Multiply3(out, matrix, p - GetPosition());
	}

	void Orientation::GlobalToLocalDirection(Vector3 &out, const Vector3 &d) const
	{
		VANTO_ASSERT(MatrixValid);
		if (hasScale)
			TransposeMultiply3(out, inverse, d);
		else
		{
			// The temporary allows out and d to be the same vector.
			Vector3 r;
			Multiply3(r, matrix, d);
			out.Define(r);
		}
	}

	void Orientation::TransformNormal(Vector3 &out, const Matrix4x4 &m, const Vector3 &n) const
	{
		VANTO_ASSERT(MatrixValid);
		Vector3 r;
		Multiply3(r, m, n);
		r.Normalise();
		out.Define(r);
	}

	// With scale, normals go through the inverse transpose (then renormalise).
	void Orientation::LocalToGlobalNormal(Vector3 &out, const Vector3 &n) const
	{
		// With scale (2, 1, 1), the direction (1, -1, 0) becomes (2, -1, 0) and its normal (1, 1,
		// 0) becomes (0.5, 1, 0) before normalising: still at right angles, as 1 - 1 = 0.
		if (hasScale)
			TransformNormal(out, inverse, n);
		else
			LocalToGlobalDirection(out, n);
	}

	void Orientation::GlobalToLocalNormal(Vector3 &out, const Vector3 &n) const
	{
		if (hasScale)
			TransformNormal(out, matrix, n);
		else
			GlobalToLocalDirection(out, n);
	}

	void Orientation::GetEulerAngles(Vector3 &out)
	{
		EnsureMatrixValid();
		auto M = [this](int r, int c) { return matrix.m[4 * r + c]; };
		float heading, pitch, bank;
		// Row 1 is (-sin h cos p, cos h cos p, sin p) for heading h and pitch p. When its first
		// two entries vanish, the Y axis points straight up or down and heading and bank turn
		// about the same line; the other branch then sets heading to 0 and gives the whole turn to
		// bank.
		if (std::fabs(-M(1, 0)) > 1e-6f || std::fabs(M(1, 1)) > 1e-6f)
		{
			heading = std::atan2(-M(1, 0), M(1, 1));
			bank = (std::fabs(M(0, 2)) > 1e-6f || std::fabs(M(2, 2)) > 1e-6f) ? std::atan2(-M(0, 2), M(2, 2)) : 0.f;
			float c = std::cos(heading), s = std::sin(heading);
			// Recovers cos p by dividing by whichever of cosine and sine is not small: if the
			// cosine is at most 0.1, the sine is at least 0.99 in size.
			float h = std::fabs(c) > 0.1f ? M(1, 1) / c : -M(1, 0) / s;
			pitch = (std::fabs(M(1, 2)) > 1e-6f || std::fabs(h) > 1e-6f) ? std::atan2(M(1, 2), h) : 0.f;
			if (pitch > kHalfPiF)
			{
				pitch = kPiF - pitch;
				heading -= kPiF;
			}
			if (pitch < -kHalfPiF)
			{
				pitch = -kPiF - pitch;
				heading -= kPiF;
			}
			// Bounded loops: a non-finite heading would never settle.
			for (int i = 0; i < 8 && heading > kPiF; i++)
				heading -= kTwoPiF;
			for (int i = 0; i < 8 && heading < -kPiF; i++)
				heading += kTwoPiF;
		}
		else
		{
			heading = 0.f;
			pitch = M(1, 2) > 0.f ? kHalfPiF : -kHalfPiF;
			bank = std::atan2(M(2, 0), M(0, 0));
		}
		out.Define(heading, pitch, bank);
	}

	Vector3 Orientation::GetMatrixAngles() const
	{
		auto M = [this](int r, int c) { return matrix.m[4 * r + c]; };
		// The zero test matters because of the negation: atan2(0, -0) is pi, not 0.
		float a = (M(2, 0) == 0.f && M(2, 1) == 0.f) ? 0.f : std::atan2(M(2, 0), -M(2, 1));
		float c = (M(0, 2) == 0.f && M(1, 2) == 0.f) ? 0.f : std::atan2(M(0, 2), -M(1, 2));
		float bx = M(2, 2) * std::cos(c);
		float b = (M(1, 2) == 0.f && bx == 0.f) ? 0.f : std::atan2(M(1, 2), bx);
		return Vector3(a, b, c);
	}

	void Orientation::SetRelative(Orientation *a, Orientation *b)
	{
		hasScale = false;
		for (Orientation *o : {a, b})
			if (o)
			{
				o->EnsureMatrixValid();
				hasScale = hasScale || o->hasScale;
			}
		const Matrix4x4 id = Matrix4x4::IdentityMatrix();
		const Matrix4x4 &aMatrix = a ? a->matrix : id, &aInverse = a ? a->inverse : id;
		const Matrix4x4 &bMatrix = b ? b->matrix : id, &bInverse = b ? b->inverse : id;
		Matrix4x4 m, inv;
		// Out through a's matrix, then in through b's inverse, so the result takes a's local space
		// to b's; a null stands for the global frame. With a at x = 10 and b at x = 4, both
		// unrotated, a's origin lands at 6.
		Multiply4x4(m, aMatrix, bInverse);
		Multiply4x4(inv, bMatrix, aInverse);
		matrix = m;
		inverse = inv;
		MatrixValid = true;
	}

	void Orientation::GetRelative(Orientation &out, const Orientation &b) const
	{
		Matrix4x4 m;
		// Takes b's local space to this one's. The inverse is read as it stands, so it must be
		// current.
		Multiply4x4(m, b.matrix, inverse);
		out.matrix = m;
		out.SetQuaternionFromMatrix();
		out.MatrixValid = true;
	}

	// Field order and widths of the stream form.
	void Orientation::Write(std::ostream &os) const
	{
		unsigned char bytes[StreamSize];
		unsigned char *p = bytes;
		auto put = [&p](const void *src, size_t n) {
			std::memcpy(p, src, n);
			p += n;
		};
		const unsigned char valid = MatrixValid ? 1 : 0, scaled = hasScale ? 1 : 0;
		const float q[4] = {quaternion.x, quaternion.y, quaternion.z, quaternion.s};
		// Packed without padding, 64 + 1 + 16 + 64 + 4 + 4 + 1 = 154 bytes. Read takes the fields
		// in this same order, so the two must change together.
		put(matrix.m, 64);
		put(&valid, 1);
		put(q, 16);
		put(inverse.m, 64);
		put(&largestScale, 4);
		put(&largestInverseScale, 4);
		put(&scaled, 1);
		os.write(reinterpret_cast<const char *>(bytes), StreamSize);
	}

	bool Orientation::Read(std::istream &is)
	{
		unsigned char bytes[StreamSize];
		is.read(reinterpret_cast<char *>(bytes), StreamSize);
		// The whole record is read before any member is touched, so a short stream cannot leave a
		// half-filled orientation.
		if (is.gcount() != std::streamsize(StreamSize))
		{
			VANTO_WARN << "Orientation stream ended after " << is.gcount() << " of " << StreamSize
					   << " bytes; orientation left unchanged." << std::endl;
			return false;
		}
		const unsigned char *p = bytes;
		auto get = [&p](void *dst, size_t n) {
			std::memcpy(dst, p, n);
			p += n;
		};
		float q[4];
		get(matrix.m, 64);
		MatrixValid = *p++ != 0;
		get(q, 16);
		// The stream holds x, y, z, s, but Define takes s first.
		quaternion.Define(q[3], q[0], q[1], q[2]);
		get(inverse.m, 64);
		get(&largestScale, 4);
		get(&largestInverseScale, 4);
		hasScale = *p++ != 0;
		return true;
	}

	std::ostream &operator<<(std::ostream &os, const Orientation &o)
	{
		o.Write(os);
		return os;
	}

	std::istream &operator>>(std::istream &is, Orientation &o)
	{
		// The result can be dropped: a short read sets the stream's fail bit, which the caller can
		// test.
		o.Read(is);
		return is;
	}

	namespace
	{
		bool Differ(const Vector3 &a, const Vector3 &b)
		{
			// The limit is on the squared distance, so points may be 0.01 apart.
			return (a - b).SquaredMagnitude() > 1e-4f;
		}

		Vector3 Normalised(Vector3 v)
		{
			v.Normalise();
			return v;
		}

		int RoundTrip(Orientation &o, const Vector3 &x)
		{
			Vector3 g, l;
			o.LocalToGlobalPosition(g, x);
			o.GlobalToLocalPosition(l, g);
			return Differ(l, x) ? 1 : 0;
		}

		// Checks that going through r directly matches going through the global frame, and that r
		// undoes itself.
		int RelativeChecks(Orientation &r, Orientation &o1, Orientation &o2, const Vector3 &x)
		{
			int failed = 0;
			r.SetRelative(&o1, &o2);
			Vector3 viaR, world, viaO, back;
			r.LocalToGlobalPosition(viaR, x);
			o1.LocalToGlobalPosition(world, x);
			o2.GlobalToLocalPosition(viaO, world);
			failed += Differ(viaR, viaO);
			r.GlobalToLocalPosition(back, viaR);
			failed += Differ(back, x);
			return failed;
		}
	}

	int TestOrientation()
	{
		int failed = 0;
		Orientation o1, o2, r;
		const Vector3 x1(56, 4, 10);
		// A new orientation has no valid matrix yet, and RoundTrip's transforms assert one.
		o1.EnsureMatrixValid();
		failed += RoundTrip(o1, x1);

		o1.Rotate(0.33f, Normalised(Vector3(2, 1, 2)));
		failed += RoundTrip(o1, x1);

		o2.Rotate(0.11f, Normalised(Vector3(1, 0, 1)));
		failed += RelativeChecks(r, o1, o2, x1);

		o1.SetScale(0.4f, 0.5f, 1.2f);
		failed += RoundTrip(o1, x1);
		o2.SetScale(2.4f, 0.15f, 6.2f);
		{
			Vector3 local, world;
			o2.GlobalToLocalPosition(local, x1);
			o2.LocalToGlobalPosition(world, local);
			failed += Differ(world, x1);
		}
		failed += RelativeChecks(r, o1, o2, x1);

		const Vector3 d1(3, 5, 1), d2(-1, 3, 9);
		const Vector3 n1 = Normalised(Cross(d1, d2));
		Vector3 n, g1, g2, back;
		o1.LocalToGlobalNormal(n, n1);
		o1.LocalToGlobalDirection(g1, d1);
		o1.LocalToGlobalDirection(g2, d2);
		// The expected normal is the cross product of two transformed edges, which holds under
		// uneven scale too.
		failed += Differ(n, Normalised(Cross(g1, g2)));
		o1.GlobalToLocalNormal(back, n);
		failed += Differ(Normalised(back), n1);
		// Repeated with r, whose matrix combines both rotations and both scales.
		r.LocalToGlobalNormal(n, n1);
		r.LocalToGlobalDirection(g1, d1);
		r.LocalToGlobalDirection(g2, d2);
		failed += Differ(Normalised(n), Normalised(Cross(g1, g2)));
		return failed;
	}
}
