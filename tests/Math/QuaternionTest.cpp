#include "Math/Quaternion.h"
#include "support/Vector3Expect.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::math;
using vanto::test::ExpectVec;

namespace
{
	const float kRootHalf = std::sqrt(0.5f);

	void ExpectQuat(const Quaternion &q, float x, float y, float z, float s, float tol = 1e-6f)
	{
		EXPECT_NEAR(q.x, x, tol);
		EXPECT_NEAR(q.y, y, tol);
		EXPECT_NEAR(q.z, z, tol);
		EXPECT_NEAR(q.s, s, tol);
	}

	// Same rotation: equal up to sign.
	void ExpectSameRotation(const Quaternion &a, const Quaternion &b, float tol = 1e-5f)
	{
		float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.s * b.s) < 0.f ? -1.f : 1.f;
		ExpectQuat(a, sign * b.x, sign * b.y, sign * b.z, sign * b.s, tol);
	}
}

TEST(Quaternion, ConstructionAndNormalise)
{
	ExpectQuat(Quaternion(), 0, 0, 0, 1, 0);
	// Scalar first among the arguments.
	ExpectQuat(Quaternion(2, 0, 0, 0, false), 0, 0, 0, 2, 0);
	ExpectQuat(Quaternion(0, 0, 3, 4, true), 0, 0.6f, 0.8f, 0);
	Quaternion zero(0, 0, 0, 0, false);
	zero.Normalise();
	ExpectQuat(zero, 0, 0, 0, 1, 0);
	Quaternion r(float(M_PI / 2), Vector3(0, 0, 1));
	ExpectQuat(r, 0, 0, kRootHalf, kRootHalf);
	EXPECT_NEAR(r.Angle(), float(M_PI / 2), 1e-6f);
	EXPECT_NEAR(r.AngleAboutAxis(Vector3(0, 0, 1)), float(M_PI / 2), 1e-6f);
	// Rounding just above 1 must not turn the angle into NaN.
	EXPECT_EQ(Quaternion(1.0000001f, 0, 0, 0, false).Angle(), 0.f);
}

TEST(Quaternion, SmallAndSineVectorRotations)
{
	Quaternion q;
	float n = q.DefineSmallRotation(0.2f, Vector3(0, 0, 1));
	EXPECT_NEAR(n, std::sqrt(1.01f), 1e-6f);
	EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.s * q.s, 1.f, 1e-6f);
	EXPECT_NEAR(q.Angle(), 0.2f, 1e-3f);

	// The cross product of two unit vectors 30 degrees apart.
	Vector3 a(1, 0, 0), b(std::cos(0.5236f), std::sin(0.5236f), 0);
	q.DefineFromSineVector(Cross(a, b));
	Vector3 turned = q.Rotate(a);
	ExpectVec(turned, b.x, b.y, b.z, 1e-5f);
}

TEST(Quaternion, ProductsAndRotation)
{
	Quaternion rz(float(M_PI / 2), Vector3(0, 0, 1)), rx(float(M_PI / 2), Vector3(1, 0, 0));
	Vector3 out;
	RotateVector(out, rz, Vector3(1, 0, 0));
	ExpectVec(out, 0, 1, 0);
	InverseRotateVector(out, rz, Vector3(0, 1, 0));
	ExpectVec(out, 1, 0, 0);
	// rz·rx applies rx first: x stays x under rx, then turns into y.
	RotateVector(out, rz * rx, Vector3(0, 1, 0)); // y -> z -> z
	ExpectVec(out, 0, 0, 1);
	RotateVector(out, rz * rx, Vector3(1, 0, 0));
	ExpectVec(out, 0, 1, 0);
	Quaternion p = rx;
	p.PreMultiply(rz);
	ExpectQuat(p, (rz * rx).x, (rz * rx).y, (rz * rx).z, (rz * rx).s, 0);
	// Division by itself and conjugate products give the identity.
	ExpectQuat(rz / rz, 0, 0, 0, 1);
	Quaternion c;
	ConjugateTimes(c, rx, rx);
	ExpectQuat(c, 0, 0, 0, 1);
	Vector3 acc(1, 1, 1);
	acc.AddRotated(rz, Vector3(1, 0, 0));
	ExpectVec(acc, 1, 2, 1);
}

TEST(Quaternion, MatrixConversions)
{
	Matrix4x4 m = Matrix4x4::IdentityMatrix();
	m.m[3] = 9; // row 3 and column 3 are left alone
	QuaternionToMatrix(m, Quaternion());
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_EQ(m(i, j), i == j ? 1.f : 0.f);
	EXPECT_EQ(m.m[3], 9.f);

	Quaternion rz(1, 0, 0, 1, true); // 90 degrees about z
	QuaternionToMatrix(m, rz);
	EXPECT_NEAR(m(0, 0), 0.f, 1e-7f);
	EXPECT_NEAR(m(0, 1), 1.f, 1e-7f);
	EXPECT_NEAR(m(0, 2), 0.f, 1e-7f);
	// A row vector times the matrix rotates like RotateVector.
	Vector3 viaMatrix, viaQuat;
	Quaternion q(0.3f, 0.5f, -0.2f, 0.7f, true);
	QuaternionToMatrix(m, q);
	TransposeMultiply3(viaMatrix, m, Vector3(1, 2, 3));
	RotateVector(viaQuat, q, Vector3(1, 2, 3));
	ExpectVec(viaMatrix, viaQuat.x, viaQuat.y, viaQuat.z, 1e-5f);
	Matrix4x4 column = m, transposed;
	QuaternionToColumnMatrix(column, q);
	m.Transpose(transposed);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(column(i, j), transposed(i, j), 1e-6f);

	// Round trips through both branches of the matrix-to-quaternion conversion.
	const Quaternion cases[] = {
		q,
		Quaternion(0, 1, 0, 0, true),		// 180 degrees about x: trace −1, second branch with i = 0
		Quaternion(0, 0, 1, 0, true),		// 180 degrees about y: i = 1
		Quaternion(0.1f, 0.2f, 0.3f, 0.9f, true), // large z rotation: i = 2
		Quaternion(0.05f, -0.9f, 0.4f, 0.1f, true),
	};
	for (const Quaternion &c : cases)
	{
		Matrix4x4 cm = Matrix4x4::IdentityMatrix();
		QuaternionToMatrix(cm, c);
		ExpectSameRotation(MatrixToQuaternion(cm), c);
	}
}

TEST(Quaternion, SlerpTakesTheShortArc)
{
	Quaternion a(float(0.2), Vector3(0, 0, 1)), b(float(1.2), Vector3(0, 0, 1));
	ExpectQuat(Slerp(a, b, 0), a.x, a.y, a.z, a.s);
	ExpectSameRotation(Slerp(a, b, 1), b);
	ExpectSameRotation(Slerp(a, b, 0.5f), Quaternion(0.7f, Vector3(0, 0, 1)));

	// Vector parts with a positive dot product but a negative full dot
	// product: the short arc needs q2 negated.
	Quaternion q1(0.2f, 0.6f, 0.0f, 0.0f, true);
	Quaternion q2(-0.9f, 0.1f, 0.0f, 0.0f, true);
	ASSERT_GT(q1.x * q2.x, 0.f);
	ASSERT_LT(q1.x * q2.x + q1.s * q2.s, 0.f);
	// −q2 is the same rotation with a positive dot product, so its arc is the
	// short one without any sign decision.
	Quaternion minusQ2(-q2.s, -q2.x, -q2.y, -q2.z, false);
	for (float t : {0.25f, 0.5f, 0.75f})
		ExpectSameRotation(Slerp(q1, q2, t), Slerp(q1, minusQ2, t));

	// Nearly equal quaternions take the linear branch and stay normalised.
	Quaternion near1(0.001f, Vector3(1, 0, 0));
	Quaternion l = Slerp(Quaternion(), near1, 0.5f);
	EXPECT_NEAR(l.x * l.x + l.s * l.s, 1.f, 1e-6f);
}

TEST(Quaternion, RotateMatrixAppliesTheRotationFirst)
{
	Matrix4x4 t = Matrix4x4::Translation(1, 2, 3);
	Matrix4x4 r = RotateMatrix(t, float(M_PI / 2), Vector3(0, 0, 1));
	Vector3 out;
	TransposeMultiply4(out, r, Vector3(1, 0, 0)); // rotate to y, then translate
	ExpectVec(out, 1, 3, 3, 1e-6f);
}
