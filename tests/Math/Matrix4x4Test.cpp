/*
 * Checks the 4x4 matrix against values worked out by hand, or against a second route to the same
 * result, such as a general inverse beside a special one. Comparisons of whole matrices go through
 * ExpectNear, where a tolerance of 0 asks for equal values. Tests of reported errors put a
 * StreamCapture on std::cerr before the faulty call and then search the text, so they depend on
 * the wording of the messages. Failure also has rules for the output, and these differ between
 * Inverse and InverseSymmetric.
 */
#include "Math/Matrix4x4.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::math;
using vanto::test::FakeDebugger;
using vanto::test::StreamCapture;

namespace
{
	// Compares all sixteen elements and names each one that differs. With tol 0 only equal values
	// pass, though 0 and -0 count as equal.
	void ExpectNear(const Matrix4x4 &a, const Matrix4x4 &b, float tol = 1e-5f)
	{
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
	}

	// Invertible and not symmetric, so a mix-up of rows and columns changes the results.
	Matrix4x4 Sample()
	{
		return Matrix4x4(2, 0, 1, 3,
						 1, 3, 0, 0,
						 0, 1, 4, 1,
						 1, 0, 0, 2);
	}
}

TEST(Matrix4x4, StorageIsRowByRow)
{
	Matrix4x4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	// The matrix converts to a pointer to its first float, with the sixteen elements following one
	// another.
	const float *p = a;
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(p[i], float(i + 1));
	// Row 1, column 2 is element 4 * 1 + 2 = 6, which holds 7.
	EXPECT_EQ(a(1, 2), 7.f);
	EXPECT_EQ(a[3][0], 13.f);
	double d[16];
	for (int i = 0; i < 16; i++)
		d[i] = i * 0.5;
	Matrix4x4 fromDouble(d);
	EXPECT_EQ(fromDouble(3, 3), 7.5f);
}

TEST(Matrix4x4, CheckedAccessThrowsOutOfRange)
{
	Matrix4x4 a = Matrix4x4::IdentityMatrix();
	EXPECT_EQ(a(3, 3), 1.f);
	EXPECT_THROW(a(4, 0), Matrix4x4::OutOfRange);
	EXPECT_THROW(a(0, 4), Matrix4x4::OutOfRange);
	const Matrix4x4 &c = a;
	// Repeated through a const reference, so that reading a const matrix is checked for range too.
	EXPECT_THROW(c(7, 7), Matrix4x4::OutOfRange);
}

TEST(Matrix4x4, BadRowInsertReportsAndWritesNothing)
{
	FakeDebugger debugger(false);
	StreamCapture err(std::cerr);
	Matrix4x4 a = Matrix4x4::IdentityMatrix();
	Matrix4x4 before = a;
	a.InsertRow(4, Vector3(9, 9, 9));
	a.InsertColumn(-1, Vector3(9, 9, 9));
	ExpectNear(a, before, 0.f);
	// The message quotes the failed condition letter by letter, so renaming r or col, or spacing
	// the expression differently, breaks this test.
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: r>=0&&r<4"), std::string::npos);
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: col>=0&&col<4"), std::string::npos);
	a.InsertRow(1, Vector3(5, 6, 7));
	a.InsertColumn(3, Vector3(1, 2, 3));
	// Element 7 is row 1, column 3. InsertRow fills only the first three columns, and the column
	// inserted afterwards puts its second component, 2, there.
	EXPECT_EQ(Matrix4x4(1, 0, 0, 1, 5, 6, 7, 2, 0, 0, 1, 3, 0, 0, 0, 1).m[7], a.m[7]);
	EXPECT_EQ(a(1, 0), 5.f);
	EXPECT_EQ(a(1, 3), 2.f);
	// A three-component column reaches rows 0 to 2 only, so the corner keeps the 1 of the
	// identity.
	EXPECT_EQ(a(3, 3), 1.f);
}

TEST(Matrix4x4, InverseMatchesHandComputedValues)
{
	// det = 17; adjugate worked out exactly with rational arithmetic.
	Matrix4x4 inv;
	ASSERT_TRUE(Sample().Inverse(inv));
	Matrix4x4 expected(24, 2, -6, -33,
					   -8, 5, 2, 11,
					   5, -1, 3, -9,
					   -12, -1, 3, 25);
	// The integers above are the adjugate; dividing by the determinant makes them the inverse.
	// Check of one element: row 0 of the sample times column 0 is 48 + 0 + 5 - 36 = 17, which
	// becomes 1.
	expected /= 17.f;
	ExpectNear(inv, expected);
	Matrix4x4 product;
	Multiply4x4(product, Sample(), inv);
	ExpectNear(product, Matrix4x4::IdentityMatrix());
	// In place gives the same answer as into a separate matrix.
	Matrix4x4 inPlace = Sample();
	ASSERT_TRUE(inPlace.Inverse(inPlace));
	ExpectNear(inPlace, expected);
	Matrix4x4 squared = Sample(), reference;
	Multiply4x4(reference, Sample(), Sample());
	// The output is both operands here. The product must be formed from the old values, as an
	// element written too early would enter later sums.
	Multiply4x4(squared, squared, squared);
	ExpectNear(squared, reference, 0.f);
	Matrix4x4 id;
	ASSERT_TRUE(Matrix4x4::IdentityMatrix().Inverse(id));
	ExpectNear(id, Matrix4x4::IdentityMatrix(), 0.f);
}

TEST(Matrix4x4, SingularInverseWarnsAndFails)
{
	StreamCapture err(std::cerr);
	Matrix4x4 singular(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 5, 0, 1, 0);
	Matrix4x4 out = Matrix4x4::IdentityMatrix();
	// Rows 0 and 1 are equal, so the determinant is 0.
	EXPECT_FALSE(singular.Inverse(out));
	Matrix4x4 zero;
	zero.Zero();
	// On failure Inverse overwrites the output with zeros: the identity put there beforehand must
	// be gone.
	ExpectNear(out, zero, 0.f);
	EXPECT_NE(err.str().find("): warning B0001: Matrix has zero determinant - can't invert.\n"), std::string::npos);
}

TEST(Matrix4x4, SimpleInverseOfRigidTransform)
{
	Matrix4x4 t = Matrix4x4::Translation(1, 2, 3);
	// The translation sits in row 3, elements 12 to 14, not in column 3.
	EXPECT_EQ(t.m[12], 1.f);
	EXPECT_EQ(t.m[13], 2.f);
	EXPECT_EQ(t.m[14], 3.f);
	Matrix4x4 inv;
	t.SimpleInverse(inv);
	EXPECT_EQ(inv.m[12], -1.f);
	EXPECT_EQ(inv.m[13], -2.f);
	EXPECT_EQ(inv.m[14], -3.f);

	// A rotation with a translation in row 3 is the kind of matrix SimpleInverse is for. The
	// general inverse gives the expected answer, and the product with the original must be the
	// identity.
	Matrix4x4 rigid = Matrix4x4::RotationZ(0.7f);
	rigid.m[12] = 4;
	rigid.m[13] = -2;
	rigid.m[14] = 1;
	Matrix4x4 general, product;
	rigid.SimpleInverse(inv);
	ASSERT_TRUE(rigid.Inverse(general));
	ExpectNear(inv, general);
	Multiply4x4(product, rigid, inv);
	ExpectNear(product, Matrix4x4::IdentityMatrix());
}

TEST(Matrix4x4, InverseSymmetric)
{
	Matrix4x4 d(4, 0, 0, 0, 0, 9, 0, 0, 0, 0, 16, 0, 0, 0, 0, 25);
	Matrix4x4 out;
	ASSERT_TRUE(d.InverseSymmetric(out));
	ExpectNear(out, Matrix4x4(0.25f, 0, 0, 0, 0, 1 / 9.f, 0, 0, 0, 0, 1 / 16.f, 0, 0, 0, 0, 1 / 25.f), 1e-7f);

	// A full symmetric positive-definite matrix against the general inverse.
	Matrix4x4 spd(4, 1, 0, 1, 1, 5, 2, 0, 0, 2, 6, 1, 1, 0, 1, 3), general;
	ASSERT_TRUE(spd.InverseSymmetric(out));
	ASSERT_TRUE(spd.Inverse(general));
	ExpectNear(out, general);

	// A recognisable output: when InverseSymmetric fails it must leave out as it was, unlike
	// Inverse, which zeroes it.
	Matrix4x4 sentinel = Matrix4x4::IdentityMatrix();
	out = sentinel;
	Matrix4x4 negative(4, 0, 0, 0, 0, -9, 0, 0, 0, 0, 16, 0, 0, 0, 0, 25);
	// The -9 on the diagonal makes the matrix indefinite, so there is no real factor to invert by.
	EXPECT_FALSE(negative.InverseSymmetric(out));
	ExpectNear(out, sentinel, 0.f);
	// A zero pivot must not report success with infinities in the output.
	Matrix4x4 zeroPivot(4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 25);
	EXPECT_FALSE(zeroPivot.InverseSymmetric(out));
	ExpectNear(out, sentinel, 0.f);
}

TEST(Matrix4x4, ProductsAgainstHandValues)
{
	Matrix4x4 a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
	Matrix4x4 b(2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1);
	Matrix4x4 ab;
	Multiply4x4(ab, a, b);
	// Row 0 of a is (1, 2, 0, 0), so row 0 of the product is 1 * (2, 0, 0, 0) + 2 * (0, 3, 0, 0) =
	// (2, 6, 0, 0).
	ExpectNear(ab, Matrix4x4(2, 6, 0, 0, 0, 3, 0, 0, 1, 0, 1, 0, 6, 0, 0, 1), 0.f);
	Matrix4x4 acc = ab;
	// Taking the same product away again must leave exactly zero; the small whole numbers cause no
	// rounding.
	SubtractProduct(acc, a, b);
	Matrix4x4 zero;
	zero.Zero();
	ExpectNear(acc, zero, 0.f);

	// The 3x3 forms leave row and column 3 of the output alone.
	Matrix4x4 out;
	out.Zero();
	// The sevens mark places a 3x3 product must not write.
	out.m[3] = out.m[15] = 7;
	Multiply3x3(out, a, b);
	EXPECT_EQ(out(0, 1), 6.f);
	EXPECT_EQ(out(0, 3), 7.f);
	// The full product has 6 here, so the 0 shows that row 3 was not written.
	EXPECT_EQ(out(3, 0), 0.f);

	Matrix4x4 bt, expected;
	b.Transpose(bt);
	Multiply4x4(expected, a, bt);
	MultiplyByTranspose3(out, a, b); // columns 0-2 only: b's column 3 is zero in rows 0-2
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_EQ(out(i, j), expected(i, j));

	Matrix4x4 at, ref;
	a.Transpose(at);
	Multiply3x3(ref, at, b);
	TransposeMultiply3x3(out, a, b);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_EQ(out(i, j), ref(i, j));
	Matrix4x4 ba;
	Multiply3x3(ba, b, a);
	// This gives the transpose of b * a, hence the swapped indices in the comparison below.
	TransposeProduct3x3(out, a, b);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_EQ(out(i, j), ba(j, i));

	float v[3] = {1, 1, 1}, r[3];
	// Multiplying by the transpose sums the columns of a over rows 0 to 2: 1, 2 + 1 and 1. The 3
	// in row 3 must stay out, or r[0] would be 4.
	TransposeMultiply3(r, a, v);
	EXPECT_EQ(r[0], 1.f);
	EXPECT_EQ(r[1], 3.f);
	EXPECT_EQ(r[2], 1.f);
}

TEST(Matrix4x4, TransposeTwiceRestores)
{
	Matrix4x4 a = Sample(), t;
	a.Transpose(t);
	EXPECT_EQ(t(0, 3), 1.f);
	EXPECT_EQ(t(3, 0), 3.f);
	// The form without an argument transposes in place.
	t.Transpose();
	ExpectNear(t, a, 0.f);
}

TEST(Matrix4x4, ElementWiseOperations)
{
	Matrix4x4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	Matrix4x4 s = a;
	s.SwapYAndZ();
	// Rows 1 and 2 and columns 1 and 2 exchanged.
	ExpectNear(s, Matrix4x4(1, 3, 2, 4, 9, 11, 10, 12, 5, 7, 6, 8, 13, 15, 14, 16), 0.f);
	Matrix4x4 r = a;
	// Row 1 and column 1 change sign. Element (1, 1) belongs to both, is negated twice and stays
	// 6.
	r.ReflectY();
	ExpectNear(r, Matrix4x4(1, -2, 3, 4, -5, 6, -7, -8, 9, -10, 11, 12, 13, -14, 15, 16), 0.f);
	float k[4] = {1, 2, 3, 4};
	Matrix4x4 rows = a, cols = a;
	rows.ScaleRows(k);
	cols.ScaleColumns(k);
	// Element (2, 1) is 10. Scaling rows multiplies it by k[2] = 3, scaling columns by k[1] = 2.
	EXPECT_EQ(rows(2, 1), 30.f);
	EXPECT_EQ(cols(2, 1), 20.f);
	Matrix4x4 sum = a;
	AddScaled(sum, -1.f, a);
	EXPECT_EQ(sum(3, 3), 0.f);
	ScaledCopy(sum, 2.f, a);
	EXPECT_EQ(sum(3, 3), 32.f);
}

TEST(Matrix4x4, Builders)
{
	// The axis rotations are written for column vectors: RotationZ turns the
	// column x axis into +y.
	Matrix4x4 rz = Matrix4x4::RotationZ(float(M_PI / 2));
	Vector3 out;
	Multiply3(out, rz, Vector3(1, 0, 0));
	EXPECT_NEAR(out.x, 0.f, 1e-6f);
	EXPECT_NEAR(out.y, 1.f, 1e-6f);
	// With column vectors the minus sign of a rotation about x stands at (1, 2), while about y the
	// sine at (0, 2) is positive.
	EXPECT_NEAR(Matrix4x4::RotationX(0.3f)(1, 2), -std::sin(0.3f), 1e-7f);
	EXPECT_NEAR(Matrix4x4::RotationY(0.3f)(0, 2), std::sin(0.3f), 1e-7f);

	Matrix4x4 f = Matrix4x4::FromTwoVectors(Vector3(0, 0, 1), Vector3(0, 1, 0));
	// The given vectors z and y take places 1 and 2, and their cross product z × y = -x takes
	// place 0.
	ExpectNear(f, Matrix4x4(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1), 0.f);

	// The renderers' call: diagonal scale with the translation in column 3.
	Matrix4x4 c = Matrix4x4::FromAxisDirection(2, Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(10, 20, 30), Vector3(2, 3, 4));
	ExpectNear(c, Matrix4x4(2, 0, 0, 10, 0, 3, 0, 20, 0, 0, 4, 30, 0, 0, 0, 1), 0.f);
	// A slanted direction is sheared to a unit component on the principal axis.
	Matrix4x4 sheared = Matrix4x4::FromAxisDirection(2, Vector3(1, 0, -2), Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 1));
	EXPECT_FLOAT_EQ(sheared(0, 2), 0.5f);
	EXPECT_FLOAT_EQ(sheared(2, 2), 1.f);
}
