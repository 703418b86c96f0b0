/*
 * Checks Vector3 arithmetic, geometric queries and products with Matrix4x4 against small
 * hand-worked numbers. Besides x, y and z a vector has a fourth float, w, which some operations
 * carry along and others ignore, so several tests pin it separately. Queries that can fail are run
 * on preset outputs to show what a miss leaves behind.
 */
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "support/Vector3Expect.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::math;
using vanto::test::ExpectVec;

TEST(Vector3, FourthFloatFollowsItsRules)
{
	Vector3 d;
	EXPECT_EQ(d.w, 1e15f);
	Vector3 a(1, 2, 3);
	EXPECT_EQ(a.w, 0.f);
	Vector3 sum = a + Vector3(1, 1, 1);
	ExpectVec(sum, 2, 3, 4, 0);
	// The sum does not add the fourth floats: it keeps the default 1e15 although both operands
	// hold 0.
	EXPECT_EQ(sum.w, 1e15f);
	// In-place subtraction covers all four floats; addition only three.
	Vector3 b(1, 1, 1);
	b.w = 5;
	Vector3 c(0, 0, 0);
	c.w = 2;
	b -= c;
	// 5 − 2 = 3; the addition that follows leaves this at 3 instead of returning it to 5.
	EXPECT_EQ(b.w, 3.f);
	b += c;
	EXPECT_EQ(b.w, 3.f);
	// Quotient by a vector starts from a copy of the dividend.
	EXPECT_EQ((b / Vector3(1, 1, 1)).w, 3.f);
	b.Zero();
	EXPECT_EQ(b.w, 0.f);
}

TEST(Vector3, CheckedAccess)
{
	Vector3 a(1, 2, 3);
	EXPECT_EQ(a(2), 3.f);
	a(0) = 7;
	EXPECT_EQ(a.x, 7.f);
	EXPECT_THROW(a(3), Vector3::BadSize);
	const Vector3 &c = a;
	EXPECT_THROW(c(100), Vector3::BadSize);
}

TEST(Vector3, Measures)
{
	Vector3 z(0, 0, 0);
	// A zero vector has no direction, so the call reports false and leaves it as it was.
	EXPECT_FALSE(z.Normalise());
	ExpectVec(z, 0, 0, 0, 0);
	Vector3 v(3, 0, 4);
	EXPECT_TRUE(Normalise(v));
	ExpectVec(v, 0.6f, 0, 0.8f);
	// The cut-off for counting as non-zero lies between 1e-9 and 1e-7, so tiny rounding residue is
	// treated as zero.
	EXPECT_FALSE(Vector3(1e-9f, 0, 0).NonZero());
	EXPECT_TRUE(Vector3(1e-7f, 0, 0).NonZero());
	// The length is √1.28, about 1.13, although neither component reaches 1 alone.
	EXPECT_TRUE(Vector3(0.8f, 0.8f, 0).LongerThan(1));
	EXPECT_FALSE(Vector3(0.5f, 0.5f, 0).LongerThan(1));
	EXPECT_TRUE(WithinDistance(Vector3(1, 1, 1), Vector3(1.5f, 1, 1), 0.6f));
	EXPECT_FALSE(WithinDistance(Vector3(1, 1, 1), Vector3(1.5f, 1.5f, 1), 0.6f));
	EXPECT_TRUE(Vector3(0, NAN, 0).IsNaN());
	// NaN compares unequal to itself, so a vector holding one differs even from an identical copy.
	EXPECT_TRUE(Vector3(0, NAN, 0) != Vector3(0, NAN, 0));
	EXPECT_FALSE(Vector3(1, 2, 3) != Vector3(1, 2, 3));
	EXPECT_FLOAT_EQ(SignedDistance(Vector3(1, 2, 5), Vector3(0, 0, 2), Vector3(0, 0, 1)), 3.f);
}

TEST(Vector3, ProductsAndProjections)
{
	Vector3 x(1, 0, 0), y(0, 1, 0);
	ExpectVec(Cross(x, y), 0, 0, 1, 0);
	Vector3 out;
	CrossProduct(out, Vector3(1, 2, 3), Vector3(4, 5, 6));
	ExpectVec(out, -3, 6, -3, 0);
	// Aliasing the output with an operand is safe.
	Vector3 a(1, 2, 3);
	// The output is also the first operand, so the components must be computed before one is
	// overwritten.
	CrossProduct(a, a, Vector3(4, 5, 6));
	ExpectVec(a, -3, 6, -3, 0);
	Vector3 acc(0, 0, 0);
	acc.AddDoubleCross(x, y); // x × (x × y) = x × z = −y
	ExpectVec(acc, 0, -1, 0, 0);
	Reflect(out, Vector3(0, 0, 1), Vector3(1, 2, -3));
	ExpectVec(out, 1, 2, 3, 0);
	Vector3 p(4, 5, 6);
	// The arguments are a point on the plane, then its normal; only z moves, from 6 to 2.
	p.ProjectOntoPlane(Vector3(0, 0, 2), Vector3(0, 0, 1));
	ExpectVec(p, 4, 5, 2, 0);
	Vector3 q(4, 5, 6);
	q.RemoveComponent(Vector3(0, 1, 0));
	ExpectVec(q, 4, 0, 6, 0);
	ExpectVec(ComponentMax(Vector3(1, 5, 2), Vector3(3, 0, 2)), 3, 5, 2, 0);
	ExpectVec(ComponentMin(Vector3(1, 5, 2), Vector3(3, 0, 2)), 1, 0, 2, 0);
}

TEST(Vector3, Interpolation)
{
	Vector3 p0(0, 0, 0), p1(1, 2, 0), p2(3, 3, 1), p3(4, 0, 5), out;
	// The curve runs between the two middle points: 0 gives p1 and 1 gives p2, while p0 and p3
	// only shape the tangents.
	CatmullRom(out, 0, p0, p1, p2, p3);
	ExpectVec(out, 1, 2, 0);
	CatmullRom(out, 1, p0, p1, p2, p3);
	ExpectVec(out, 3, 3, 1);
	CatmullRom(out, 0.5f, p0, p1, p2, p3);
	// 0.5·(2·P1 + 0.5·(P2−P0) + 0.25·(2P0 − 5P1 + 4P2 − P3) + 0.125·(−P0 + 3P1 − 3P2 + P3))
	ExpectVec(out, 2.f, 2.8125f, 0.25f);
	Lerp(out, 0.25f, Vector3(0, 0, 0), Vector3(4, 8, -4));
	ExpectVec(out, 1, 2, -1);
}

TEST(Vector3, PlaneIntersections)
{
	const Vector3 origin(0, 0, 0), up(0, 0, 1), p(0, 0, 1);
	struct Case
	{
		Vector3 d;
		bool hits;
	} cases[] = {
		{Vector3(0, 0, -2), true},	  // t = 0.5
		{Vector3(0, 0, -0.5f), false}, // t = 2
		{Vector3(1, 0, 0), false},	  // parallel
		{Vector3(0, 0, 2), false},	  // t = −0.5
	};
	for (const Case &c : cases)
	{
		// The 9s are a marker: a miss must leave the output untouched.
		Vector3 out(9, 9, 9);
		EXPECT_EQ(IntersectSegmentWithPlane(out, origin, up, p, c.d), c.hits);
		if (c.hits)
			ExpectVec(out, 0, 0, 0);
		else
			ExpectVec(out, 9, 9, 9, 0);
	}
	// The margin widens the segment by e length units at either end.
	Vector3 out(9, 9, 9);
	// The segment ends at z = 0.5, half a unit short of the plane. A margin of 0.4 does not bridge
	// that, 0.6 does, and the point returned is still the true crossing, not the segment's end.
	EXPECT_FALSE(IntersectSegmentWithPlane(out, origin, up, p, Vector3(0, 0, -0.5f), 0.4f));
	EXPECT_TRUE(IntersectSegmentWithPlane(out, origin, up, p, Vector3(0, 0, -0.5f), 0.6f));
	ExpectVec(out, 0, 0, 0);

	// The plane is 4 units along the ray, within a length of 5 but beyond the 3 used below.
	EXPECT_TRUE(IntersectRayWithPlane(out, origin, up, Vector3(1, 1, 4), 5, Vector3(0, 0, -1)));
	ExpectVec(out, 1, 1, 0);
	EXPECT_FALSE(IntersectRayWithPlane(out, origin, up, Vector3(1, 1, 4), 3, Vector3(0, 0, -1)));

	Vector3 line(7, 7, 7);
	// A parallel line returns 1e10 as its parameter and writes no point.
	EXPECT_EQ(IntersectLineWithPlane(line, origin, up, p, Vector3(1, 0, 0)), 1e10f);
	ExpectVec(line, 7, 7, 7, 0);
	// A line extends both ways: from z = 1, rising 0.5 per unit, it meets the plane at −2.
	EXPECT_FLOAT_EQ(IntersectLineWithPlane(line, origin, up, p, Vector3(1, 0, 0.5f)), -2.f);
	ExpectVec(line, -2, 0, 0);
}

TEST(Vector3, ClosestApproach)
{
	float s, t;
	// x axis and a line along y through (2, 0, 3): closest at s = 2, t = 0.
	ClosestApproach(s, t, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, -1, 3), Vector3(0, 1, 0));
	EXPECT_FLOAT_EQ(s, 2.f);
	// The second line starts at y = −1, so one unit along it reaches (2, 0, 3).
	EXPECT_FLOAT_EQ(t, 1.f);
	ClosestApproach(s, t, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0));
	// Parallel lines have no single closest pair, so huge values of opposite sign are returned.
	// The signs swap when the second direction is reversed.
	EXPECT_EQ(s, 1e23f);
	EXPECT_EQ(t, -1e23f);
	ClosestApproach(s, t, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0));
	EXPECT_EQ(s, -1e23f);
	EXPECT_EQ(t, 1e23f);
}

TEST(Vector3, MatrixProducts)
{
	Matrix4x4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	Vector3 v(1, 0, -1), out;
	Multiply3(out, m, v);
	ExpectVec(out, -2, -2, -2, 0);
	// Three components are written, so w keeps its default.
	EXPECT_EQ(out.w, 1e15f);
	Multiply4(out, m, v);
	// The fourth column is added as if w were 1, though v.w is 0: the first row gives 1 − 3 + 4 =
	// 2.
	ExpectVec(out, 2, 6, 10, 0);
	TransposeMultiply4(out, m, v); // v·M + row 3
	ExpectVec(out, 5, 6, 7, 0);
	TransposeMultiply3(out, m, v);
	ExpectVec(out, -8, -8, -8, 0);
	RowVectorTimes(out, v, m);
	ExpectVec(out, -8, -8, -8, 0);
	out.Define(1, 1, 1);
	AccumulateMultiply3(out, m, v);
	ExpectVec(out, -1, -1, -1, 0);
	Vector3 four(1, 0, -1);
	// This product reads the real w and also writes a fourth result: 13 − 15 + 16 = 14, subtracted
	// from 0.
	four.w = 1;
	out.Zero();
	SubtractMultiply4(out, m, four);
	ExpectVec(out, -2, -6, -10, 0);
	EXPECT_EQ(out.w, -14.f);

	Matrix4x4 cross;
	cross.Zero();
	Vector3 a(1, 2, 3), b(-2, 0, 5), viaMatrix;
	SetCrossProductMatrix(cross, a);
	Multiply3(viaMatrix, cross, b);
	Vector3 direct = Cross(a, b);
	ExpectVec(viaMatrix, direct.x, direct.y, direct.z, 0);

	Matrix4x4 inertia;
	inertia.Zero();
	AddPointInertia(inertia, 2, Vector3(1, 2, 0));
	// Mass 2 at (1, 2, 0) gives 2·(2² + 0²) = 8 about x, and −2·1·2 = −4 off the diagonal.
	EXPECT_EQ(inertia(0, 0), 8.f);
	EXPECT_EQ(inertia(1, 1), 2.f);
	EXPECT_EQ(inertia(2, 2), 10.f);
	EXPECT_EQ(inertia(0, 1), -4.f);
	EXPECT_EQ(inertia(1, 0), -4.f);
	SubtractPointInertia(inertia, 2, Vector3(1, 2, 0));
	EXPECT_EQ(inertia(0, 1), 0.f);
	EXPECT_EQ(inertia(2, 2), 0.f);

	GetRow(m, out, 2);
	ExpectVec(out, 9, 10, 11, 0);
	// Rows and columns are copied with their fourth element, which lands in w.
	EXPECT_EQ(out.w, 12.f);
	GetColumn(m, out, 1);
	ExpectVec(out, 2, 6, 10, 0);
	EXPECT_EQ(out.w, 14.f);
	EXPECT_THROW(GetRow(m, out, 4), Matrix4x4::OutOfRange);
}
