/*
 * Exercises Orientation, which keeps a quaternion beside a 4x4 matrix, its inverse and a scale
 * state. Tests change the orientation through setters and rotations, then read it back through
 * getters that rebuild the matrix when it is stale. Expected values come from hand-worked
 * geometry, from a second route such as a quaternion product or a general matrix inverse, or from
 * the bytes that Write produces. Vectors are rows, so the position sits in row 3 of the matrix.
 */
#include "Geometry/Orientation.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>

using namespace vanto::math;
using vanto::test::StreamCapture;

namespace
{
	// The tolerance is absolute and applies to each component separately; passing 0 demands exact
	// equality.
	void ExpectOrientedVec(const Vector3 &v, float x, float y, float z, float tol = 1e-5f)
	{
		EXPECT_NEAR(v.x, x, tol);
		EXPECT_NEAR(v.y, y, tol);
		EXPECT_NEAR(v.z, z, tol);
	}

	void ExpectMatrix(const Matrix4x4 &a, const Matrix4x4 &b, float tol = 1e-5f)
	{
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
	}

	// The written form serves as a snapshot of the state, so two orientations can be compared
	// without a getter first triggering a rebuild.
	std::string Bytes(const Orientation &o)
	{
		std::ostringstream os;
		o.Write(os);
		return os.str();
	}
}

TEST(Orientation, NewOrientationRebuildsToIdentity)
{
	Orientation o;
	// The matrix starts out stale; the GetMatrix call below builds it and sets the flag.
	EXPECT_FALSE(o.IsMatrixValid());
	ExpectMatrix(o.GetMatrix(), Matrix4x4::IdentityMatrix(), 0);
	EXPECT_TRUE(o.IsMatrixValid());
	ExpectMatrix(o.GetInverseMatrix(), Matrix4x4::IdentityMatrix(), 0);
}

TEST(Orientation, PositionAndInverse)
{
	Orientation o;
	o.SetPosition(Vector3(1, 2, 3));
	const Matrix4x4 &m = o.GetMatrix();
	EXPECT_EQ(m(3, 0), 1.f);
	EXPECT_EQ(m(3, 2), 3.f);
	EXPECT_EQ(m(3, 3), 1.f);
	const Matrix4x4 &inv = o.GetInverseMatrix();
	EXPECT_EQ(inv(3, 0), -1.f);
	EXPECT_EQ(inv(3, 1), -2.f);
	EXPECT_EQ(inv(3, 2), -3.f);
	EXPECT_EQ(inv(3, 3), 1.f);

	// The position survives a rotation; local moves follow the local axes.
	o.Rotate(float(M_PI / 2), Vector3(0, 0, 1));
	// Zero tolerance: rotating must leave the stored position exactly as it was, not recompute it.
	ExpectOrientedVec(o.GetPosition(), 1, 2, 3, 0);
	o.LocalMove(Vector3(1, 0, 0)); // local x is world y now
	ExpectOrientedVec(o.GetPosition(), 1, 3, 3);
	o.Move(Vector3(1, 0, 0));
	ExpectOrientedVec(o.GetPosition(), 2, 3, 3);
	Vector3 local;
	// The offset is five units along world y, which is local x after the quarter turn, hence (5,
	// 0, 0).
	o.GlobalToLocalPosition(local, Vector3(2, 3, 3) + Vector3(0, 5, 0));
	ExpectOrientedVec(local, 5, 0, 0);
}

TEST(Orientation, ScaleLastsUntilTheNextRotation)
{
	Orientation o;
	o.SetScale(2, 1, 1);
	EXPECT_TRUE(o.HasScale());
	Vector3 x;
	o.GetXAxis(x);
	EXPECT_FLOAT_EQ(x.Magnitude(), 2.f);
	Vector3 local;
	o.GlobalToLocalPosition(local, Vector3(2, 0, 0));
	// World x = 2 divided by the x scale of 2 gives local x = 1.
	ExpectOrientedVec(local, 1, 0, 0);
	EXPECT_FLOAT_EQ(o.GetLargestScale(), 2.f);
	// The reciprocals are 0.5, 1 and 1, so the largest is 1 although the largest scale is 2.
	EXPECT_FLOAT_EQ(o.GetLargestInverseScale(), 1.f);
	// Scaled normals stay perpendicular to scaled surfaces.
	Vector3 n;
	// Normals take the reciprocal scale and are then normalised: (1, 1) becomes (0.5, 1), which
	// has the direction (1, 2)/√5.
	o.LocalToGlobalNormal(n, Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0));
	ExpectOrientedVec(n, 1 / std::sqrt(5.f), 2 / std::sqrt(5.f), 0);
	o.Rotate(0.1f, Vector3(0, 0, 1));
	EXPECT_FALSE(o.HasScale());
	o.GetXAxis(x);
	EXPECT_FLOAT_EQ(x.Magnitude(), 1.f);
	EXPECT_EQ(o.GetLargestScale(), 1.f);
}

TEST(Orientation, EulerAnglesRoundTrip)
{
	// The middle angle stays inside ±π/2 and the outer two inside ±π. Beyond those ranges
	// different triples describe the same rotation, so a round trip could not be expected to
	// return the input.
	const float cases[][3] = {
		{0.3f, 0.2f, 0.1f},
		{-2.5f, 1.2f, -0.7f},
		{3.0f, -1.4f, 2.9f},
		{0.f, 0.f, 0.f},
		{-0.01f, -0.5f, 1.5f},
	};
	for (const auto &c : cases)
	{
		Orientation o;
		o.SetEulerAngles(c[0], c[1], c[2], 2);
		Vector3 angles;
		o.GetEulerAngles(angles);
		ExpectOrientedVec(angles, c[0], c[1], c[2], 1e-4f);
	}
	// Heading turns about z: the forward y axis swings towards −x.
	Orientation o;
	o.SetEulerAngles(float(M_PI / 2), 0, 0, 2);
	Vector3 y;
	o.GetYAxis(y);
	ExpectOrientedVec(y, -1, 0, 0);
	// Looking straight up takes the vertical branch.
	o.SetEulerAngles(0, float(M_PI / 2), 0.4f, 2);
	Vector3 angles;
	o.GetEulerAngles(angles);
	// Only the middle angle is checked: when looking straight up, the other two turn about the
	// same line and cannot be told apart.
	EXPECT_NEAR(angles.y, float(M_PI / 2), 1e-3f);
	EXPECT_THROW(o.SetEulerAngles(0, 0, 0, 3), Vector3::BadSize);
}

TEST(Orientation, ZXZAngles)
{
	Orientation o;
	o.SetZXZAngles(0.4f, 0.9f, -0.3f);
	// The same rotation built step by step.
	Quaternion q0(0.4f, Vector3(0, 0, 1));
	Vector3 turnedX = q0.Rotate(Vector3(1, 0, 0));
	Quaternion q1(0.9f, turnedX);
	// The third turn is about the z axis as the first two left it. In the product below the
	// rightmost factor applies first, so the order is q0, q1, q2.
	Quaternion q2(-0.3f, q1.Rotate(q0.Rotate(Vector3(0, 0, 1))));
	Quaternion expected = q2 * q1 * q0;
	const Quaternion &q = o.GetQuaternion();
	// q and −q are the same rotation, so the signs are aligned before components are compared.
	float sign = q.s * expected.s < 0 ? -1.f : 1.f;
	EXPECT_NEAR(q.x, sign * expected.x, 1e-6f);
	EXPECT_NEAR(q.s, sign * expected.s, 1e-6f);
	// The local z axis tilts by b away from world z.
	Vector3 z;
	o.GetZAxis(z);
	EXPECT_NEAR(z.z, std::cos(0.9f), 1e-6f);
	// The matrix angles give back the first turn about z directly.
	for (float a : {0.4f, 1.2f, -2.f})
	{
		o.SetZXZAngles(a, 0.7f, 0.2f);
		EXPECT_NEAR(o.GetMatrixAngles().x, a, 1e-5f);
	}
	Orientation identity;
	// A new orientation has no valid matrix yet, so it is built before its angles are read.
	identity.GetMatrix();
	EXPECT_EQ(identity.GetMatrixAngles().x, 0.f); // both arguments zero: no atan2
}

TEST(Orientation, QuarterTurnEulerAngles)
{
	Orientation a, b;
	a.SetEulerAnglesQuarterTurn(0.3f, 0.1f, 0.2f);
	b.SetEulerAngles(0.3f, 0.1f, 0.2f, 2);
	Vector3 bx;
	b.GetXAxis(bx);
	// The quarter-turn setter must equal the plain Euler setter followed by π/2 about the local x
	// axis.
	b.LocalRotate(1.5707964f, Vector3(1, 0, 0));
	ExpectMatrix(a.GetMatrix(), b.GetMatrix(), 1e-5f);
}

TEST(Orientation, LocalRotateSurvivesZeroAndNaN)
{
	Orientation o;
	o.SetEulerAngles(0.3f, 0.2f, 0.1f, 2);
	Matrix4x4 before = o.GetMatrix();
	// A zero axis has no direction to normalise; with a zero angle the rotation must come out
	// unchanged.
	o.LocalRotate(0, Vector3(0, 0, 0));
	ExpectMatrix(o.GetMatrix(), before, 1e-6f);
	o.LocalRotate(NAN, Vector3(1, 0, 0));
	const Quaternion &q = o.GetQuaternion();
	// A NaN angle must not reach the stored quaternion, since later rotations multiply onto it and
	// would stay NaN.
	EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.s));
	EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.s * q.s, 1.f, 1e-6f);
	// A local rotation turns about the local axis.
	Orientation r;
	r.Rotate(float(M_PI / 2), Vector3(0, 0, 1)); // local x = world y
	r.LocalRotate(float(M_PI / 2), Vector3(1, 0, 0));
	Vector3 z;
	r.GetZAxis(z);
	// About local x, z turns to local −y. Local y is world −x after the first turn, so the result
	// is world +x.
	ExpectOrientedVec(z, 1, 0, 0);
}

TEST(Orientation, FromMatrixHasAValidInverse)
{
	Matrix4x4 m = Matrix4x4::IdentityMatrix();
	// The scalar comes first in the argument list, so s is 0.2 before normalising.
	Quaternion q(0.2f, 0.4f, -0.1f, 0.6f, true);
	QuaternionToMatrix(m, q);
	m.m[12] = 5;
	m.m[13] = -1;
	m.m[14] = 2;
	Orientation o(m);
	EXPECT_TRUE(o.IsMatrixValid());
	Matrix4x4 product, general;
	// The general inverse acts as an independent reference for the one the constructor stores.
	ASSERT_TRUE(m.Inverse(general));
	Orientation b;
	b.SetPosition(Vector3(1, 1, 1));
	b.GetMatrix();
	// GetRelative multiplies by this orientation's inverse: it must be the real one.
	Orientation rel;
	o.GetRelative(rel, b);
	// With row vectors this product takes a point from b's frame to the world, then into o's
	// frame.
	Multiply4x4(product, b.GetMatrix(), general);
	ExpectMatrix(rel.GetMatrix(), product);
	Vector3 local, world;
	o.GlobalToLocalPosition(local, Vector3(3, 4, 5));
	o.LocalToGlobalPosition(world, local);
	ExpectOrientedVec(world, 3, 4, 5);
}

TEST(Orientation, RelativeTransforms)
{
	Orientation a, b, r;
	a.Rotate(0.5f, Vector3(0, 1, 0));
	a.SetPosition(Vector3(1, 2, 3));
	b.Rotate(-0.8f, Vector3(1, 0, 0));
	b.SetPosition(Vector3(-4, 0, 2));
	// The result maps a's local coordinates to b's. Here the source comes first, whereas
	// GetRelative above is called on the target.
	r.SetRelative(&a, &b);
	Vector3 p(0.5f, -2, 7), viaR, world, viaB;
	r.LocalToGlobalPosition(viaR, p);
	a.LocalToGlobalPosition(world, p);
	b.GlobalToLocalPosition(viaB, world);
	ExpectOrientedVec(viaR, viaB.x, viaB.y, viaB.z);
	// Absent sides count as the identity.
	r.SetRelative(&a, nullptr);
	ExpectMatrix(r.GetMatrix(), a.GetMatrix(), 0);
	r.SetRelative(nullptr, nullptr);
	ExpectMatrix(r.GetMatrix(), Matrix4x4::IdentityMatrix(), 0);
	EXPECT_EQ(TestOrientation(), 0);
}

TEST(Orientation, CopyRebuildsAssignmentDoesNot)
{
	Orientation a;
	a.RotateSmall(0.1f, Vector3(0, 0, 1));
	EXPECT_FALSE(a.IsMatrixValid());
	Orientation assigned;
	// Assignment carries the stale flag over, while the copy constructor below delivers a matrix
	// that is already built.
	assigned = a;
	EXPECT_FALSE(assigned.IsMatrixValid());
	Orientation copied(a);
	EXPECT_TRUE(copied.IsMatrixValid());
}

TEST(Orientation, StreamFormIsByteExact)
{
	Orientation o;
	o.SetEulerAngles(0.4f, -0.3f, 1.1f, 2);
	o.SetPosition(Vector3(10, -20, 30));
	o.SetScale(1.5f, 2, 0.5f);
	std::string bytes = Bytes(o);
	// 64 + 1 + 16 + 64 + 8 + 1 = 154. The check is fatal because the reads below use fixed offsets
	// into the string.
	ASSERT_EQ(bytes.size(), 154u);
	EXPECT_EQ(Orientation::StreamSize, 154u);

	// Field layout: matrix, valid flag, quaternion x y z s, inverse, scales, scale flag.
	const Matrix4x4 &m = o.GetMatrix();
	EXPECT_EQ(std::memcmp(bytes.data(), m.m, 64), 0);
	// The flag records the current state: it is 1 after SetScale, whereas the fresh orientation
	// further down writes 0.
	EXPECT_EQ(bytes[64], 1);
	float q[4];
	std::memcpy(q, bytes.data() + 65, 16);
	EXPECT_EQ(q[0], o.GetQuaternion().x);
	EXPECT_EQ(q[3], o.GetQuaternion().s);
	Matrix4x4 inv = o.GetInverseMatrix();
	EXPECT_EQ(std::memcmp(bytes.data() + 81, inv.m, 64), 0);
	float scales[2];
	std::memcpy(scales, bytes.data() + 145, 8);
	EXPECT_FLOAT_EQ(scales[0], 2.f);
	EXPECT_EQ(scales[0], o.GetLargestScale());
	EXPECT_EQ(scales[1], o.GetLargestInverseScale());
	// The smallest scale, 0.5, has the reciprocal 2, so this value must exceed 1.
	EXPECT_GT(scales[1], 1.f);
	EXPECT_EQ(bytes[153], 1);

	// Read back: every member restored, the bytes the same, exactly 154 consumed.
	std::istringstream is(bytes + "tail");
	Orientation back;
	is >> back;
	EXPECT_EQ(is.tellg(), std::streampos(154));
	EXPECT_EQ(Bytes(back), bytes);
	EXPECT_TRUE(back.HasScale());
	EXPECT_TRUE(back.IsMatrixValid());

	// Flags read any non-zero byte as true.
	std::string flags = Bytes(Orientation());
	EXPECT_EQ(flags[64], 0);
	flags[64] = 7;
	std::istringstream fs(flags);
	ASSERT_TRUE(back.Read(fs));
	EXPECT_TRUE(back.IsMatrixValid());
	// The target still held the scaled orientation from the previous read, so this also shows that
	// the scale flag is overwritten.
	EXPECT_FALSE(back.HasScale());
}

TEST(Orientation, TruncatedStreamLeavesOrientationUnchanged)
{
	StreamCapture err(std::cerr);
	Orientation o;
	o.SetPosition(Vector3(1, 2, 3));
	std::string before = Bytes(o);
	// The cut at 100 falls inside the inverse matrix, which spans bytes 81 to 144. The matrix,
	// flag and quaternion before it are complete, yet none of them may be taken over.
	std::istringstream is(Bytes(Orientation()).substr(0, 100));
	EXPECT_FALSE(o.Read(is));
	EXPECT_EQ(Bytes(o), before);
	EXPECT_NE(err.str().find("Orientation stream ended after 100 of 154 bytes"), std::string::npos);
}
