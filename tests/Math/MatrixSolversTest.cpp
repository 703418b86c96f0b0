/*
 * Checks pivoting, inverses, linear systems, determinants and Cholesky factors of the run-time
 * sized Matrix on small matrices whose exact answers are known. The helper matrices are shared:
 * one with determinant 17 and its inverse, a singular one, and a positive definite one with a
 * known factor. Sizes that do not fit throw BadSize. A singular matrix throws it too from Inverse
 * and from the Solve that returns its result, while the Solve with an output argument and the
 * Cholesky routines answer false or 0.
 */
#include "Math/Matrix.h"
#include "Math/Vector.h"
#include "support/MathValues.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace vanto::math;
using vanto::test::MakeMatrix;
using vanto::test::MakeVector;

namespace
{
	void ExpectNear(const Matrix &a, const Matrix &b, float tol)
	{
		// A failed ASSERT leaves only this helper, before the loops could index outside the
		// smaller matrix; the calling test goes on.
		ASSERT_EQ(a.rows, b.rows);
		ASSERT_EQ(a.columns, b.columns);
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < a.columns; j++)
				EXPECT_NEAR(a(i, j), b(i, j), tol) << "(" << i << ", " << j << ")";
	}

	Matrix Identity(unsigned n)
	{
		Matrix m;
		m.Unit(n);
		return m;
	}

	// Det = 17; inverse worked out exactly with rational arithmetic.
	Matrix SampleMatrix()
	{
		return MakeMatrix(4, 4, {2, 0, 1, 3, 1, 3, 0, 0, 0, 1, 4, 1, 1, 0, 0, 2});
	}

	Matrix SampleMatrixInverse()
	{
		Matrix inv = MakeMatrix(4, 4, {24, 2, -6, -33, -8, 5, 2, 11, 5, -1, 3, -9, -12, -1, 3, 25});
		inv /= 17.f;
		return inv;
	}

	Matrix Singular()
	{
		// Row 1 is twice row 0.
		return MakeMatrix(3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1});
	}

	// Symmetric positive definite, with L = [[2,0,0],[1,3,0],[−1,2,4]].
	Matrix Spd()
	{
		return MakeMatrix(3, 3, {4, 2, -2, 2, 10, 5, -2, 5, 21});
	}
}

TEST(MatrixSolvers, PivotRow)
{
	Matrix m = MakeMatrix(3, 2, {1, 1, -3, 2, 3, 3});
	Matrix before = m;
	// Equal magnitudes: the upper row wins.
	EXPECT_EQ(m.PivotRow(0, 3), 1u);
	// Column 0 holds 1, -3, 3. Row 1 wins and has been exchanged with row 0, so its 2 is now on
	// top.
	EXPECT_EQ(m(0, 1), 2.f);
	EXPECT_EQ(m(1, 1), 1.f);
	Matrix z = MakeMatrix(3, 2, {0, 1, 0, 2, 0, 3});
	Matrix zBefore = z;
	// With nothing but zeros in the column there is no pivot, and the matrix must stay as it was.
	EXPECT_EQ(z.PivotRow(0, 3), Matrix::NoPivot);
	ExpectNear(z, zBefore, 0);
	// Already the best row: no exchange.
	Matrix k = MakeMatrix(2, 2, {5, 0, 1, 1});
	EXPECT_EQ(k.PivotRow(0, 2), 0u);
}

TEST(MatrixSolvers, InverseAgainstKnownValues)
{
	Matrix out(4, 4);
	// The output must have the right size beforehand; Inverse does not resize it, as the 3x3 case
	// below shows.
	SampleMatrix().Inverse(out);
	ExpectNear(out, SampleMatrixInverse(), 1e-5f);
	ExpectNear(SampleMatrix() * out, Identity(4), 1e-5f);
	Matrix small(3, 3);
	EXPECT_THROW(SampleMatrix().Inverse(small), Matrix::BadSize);
	EXPECT_THROW(MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6}).Inverse(small), Matrix::BadSize);
	Matrix s(3, 3);
	EXPECT_THROW(Singular().Inverse(s), Matrix::BadSize);
	// The source is never changed.
	Matrix a = SampleMatrix();
	a.Inverse(out);
	ExpectNear(a, SampleMatrix(), 0);
}

TEST(MatrixSolvers, Solve)
{
	Vector x = SampleMatrix().Solve(MakeVector({1, 2, 3, 4}));
	// x = A⁻¹·b from the exact inverse.
	Vector expected = SampleMatrixInverse() * MakeVector({1, 2, 3, 4});
	for (unsigned i = 0; i < 4; i++)
		EXPECT_NEAR(x(i), expected(i), 1e-5f);

	// A singular system is reported, not answered with a plausible zero vector.
	EXPECT_THROW(Singular().Solve(MakeVector({1, 2, 3})), Matrix::BadSize);
	Vector y;
	EXPECT_FALSE(Singular().Solve(MakeVector({1, 2, 3}), y));
	// Even on failure y is given the size of the system and filled with zeros, so only the
	// returned false tells it from a true zero solution.
	EXPECT_EQ(y.size, 3u);
	EXPECT_FALSE(y.NonZero());
	EXPECT_THROW(SampleMatrix().Solve(MakeVector({1, 2, 3})), Matrix::BadSize);

	// Ill-conditioned Hilbert matrix: the residual stays small although the
	// solution itself is sensitive.
	const unsigned n = 5;
	Matrix h(n, n);
	for (unsigned i = 0; i < n; i++)
		for (unsigned j = 0; j < n; j++)
			h(i, j) = 1.f / float(i + j + 1);
	Vector ones(n);
	for (unsigned i = 0; i < n; i++)
		ones(i) = 1;
	// Built from ones, so the exact solution is known to be all ones; the check is still on h *
	// solved - b.
	Vector b = h * ones;
	Vector solved = h.Solve(b);
	Vector residual = h * solved - b;
	EXPECT_LT(residual.Magnitude(), 1e-5f);
	// The tolerance is a fifth of the value, because rounding the elements to float already shifts
	// so small a determinant noticeably.
	EXPECT_NEAR(h.Det(), 3.749295e-12f, 3.749295e-12f * 0.2f);
}

TEST(MatrixSolvers, Determinants)
{
	EXPECT_NEAR(SampleMatrix().Det(), 17.f, 1e-4f);
	EXPECT_NEAR(SampleMatrix().DetNoPivot(), 17.f, 1e-4f);
	EXPECT_EQ(Singular().Det(), 0.f);
	// A row exchange flips the sign.
	EXPECT_FLOAT_EQ(MakeMatrix(2, 2, {0, 1, 1, 0}).Det(), -1.f);
	// The argument selects the leading block: 2 * 5 - 1 * 4 = 6. Order 0 is the empty product, 1.
	EXPECT_FLOAT_EQ(MakeMatrix(3, 3, {2, 1, 0, 4, 5, 0, 9, 9, 3}).Det(2), 6.f);
	EXPECT_EQ(SampleMatrix().Det(0), 1.f);
	EXPECT_THROW(SampleMatrix().Det(5), Matrix::BadSize);

	Matrix m41(41, 41, 0.f), m100(100, 100, 0.f), m101(101, 101, 0.f);
	// Det refuses 41 rows, whereas DetNoPivot takes 100 and refuses 101.
	EXPECT_THROW(m41.Det(), Matrix::BadSize);
	for (unsigned i = 0; i < 100; i++)
		m100(i, i) = 1;
	EXPECT_EQ(m100.DetNoPivot(), 1.f);
	EXPECT_THROW(m101.DetNoPivot(), Matrix::BadSize);
	// Without row exchanges the leading 0 becomes a divisor, and the result is not finite where
	// Det gives -1.
	EXPECT_FALSE(std::isfinite(MakeMatrix(2, 2, {0, 1, 1, 0}).DetNoPivot()));

	Matrix multipliers(3, 3, 0.f);
	EXPECT_EQ(SampleMatrix().DetLU(0, multipliers), 1.f);
	Matrix lu = MakeMatrix(3, 3, {2, 1, 1, 4, 3, 3, 8, 7, 9});
	// The pivots are 2, 1 and 2. The multipliers are stored by (pivot, row), the pivot first: 4 /
	// 2 = 2, 8 / 2 = 4, then 3 / 1 = 3.
	EXPECT_FLOAT_EQ(lu.DetLU(3, multipliers), 4.f);
	EXPECT_EQ(multipliers(0, 1), 2.f); // row 1 minus 2 × row 0
	EXPECT_EQ(multipliers(0, 2), 4.f);
	EXPECT_EQ(multipliers(1, 2), 3.f);
	// DetLU exchanges no rows either, but gives 0 at a zero pivot, so 0 does not prove the matrix
	// singular.
	EXPECT_EQ(MakeMatrix(2, 2, {0, 1, 1, 0}).DetLU(2, multipliers), 0.f);
	Matrix tooSmall(2, 2);
	EXPECT_THROW(lu.DetLU(3, tooSmall), Matrix::BadSize);
}

TEST(MatrixSolvers, Cholesky)
{
	Matrix L;
	ASSERT_TRUE(Spd().Cholesky(L));
	Matrix expected = MakeMatrix(3, 3, {2, 0, 0, 1, 3, 0, -1, 2, 4});
	// Only the lower triangle is compared; nothing is asked of the elements above the diagonal.
	for (unsigned i = 0; i < 3; i++)
		for (unsigned j = 0; j <= i; j++)
			EXPECT_FLOAT_EQ(L(i, j), expected(i, j));
	// The square of the diagonal product: (2 * 3 * 4)² = 576. DetFromCholesky reads the L left
	// here and for order 2 gives (2 * 3)² = 36.
	EXPECT_FLOAT_EQ(Spd().DetCholesky(3, L), 576.f);
	EXPECT_FLOAT_EQ(Spd().DetFromCholesky(2, L), 36.f);

	// A negative pivot fails; so does a zero pivot, which would otherwise
	// divide by zero and report success.
	EXPECT_FALSE(MakeMatrix(2, 2, {1, 2, 2, 1}).Cholesky(L));
	EXPECT_FALSE(MakeMatrix(2, 2, {0, 0, 0, 1}).Cholesky(L));
	// The second pivot is 1 - 1² = 0.
	EXPECT_FALSE(MakeMatrix(2, 2, {1, 1, 1, 1}).Cholesky(L));
	EXPECT_EQ(MakeMatrix(2, 2, {1, 1, 1, 1}).DetCholesky(2, L), 0.f);
	EXPECT_THROW(Spd().DetCholesky(2, L), Matrix::BadSize);

	// Resuming at a column keeps the columns before it.
	Matrix partial;
	ASSERT_TRUE(Spd().Cholesky(partial));
	// Spoils the last column only. Resuming at column 2 rebuilds it from columns 0 and 1: 21 -
	// (-1)² - 2² = 16, whose root is 4.
	partial(2, 2) = 99;
	ASSERT_TRUE(Spd().Cholesky(partial, 2));
	EXPECT_FLOAT_EQ(partial(2, 2), 4.f);
	Matrix wrong(2, 2);
	EXPECT_THROW(Spd().Cholesky(wrong, 1), Matrix::BadSize);

	// Extending the factor of the leading 2 × 2 block by its third row.
	Matrix grown(3, 3, 0.f);
	grown(0, 0) = 2, grown(1, 0) = 1, grown(1, 1) = 3;
	// On entry det must belong to the block already factored, (2 * 3)² = 36; the call multiplies
	// it by the square of the new pivot, 36 * 4² = 576.
	float det = 36;
	EXPECT_FLOAT_EQ(Spd().ExtendCholesky(det, 3, grown), 576.f);
	EXPECT_FLOAT_EQ(det, 576.f);
	EXPECT_FLOAT_EQ(grown(2, 0), -1.f);
	EXPECT_FLOAT_EQ(grown(2, 2), 4.f);
	Matrix notPd = MakeMatrix(2, 2, {1, 1, 1, 1}), factor(2, 2, 0.f);
	factor(0, 0) = 1;
	det = 1;
	// The new pivot would be 1 - 1² = 0, so the extension reports 0.
	EXPECT_EQ(notPd.ExtendCholesky(det, 2, factor), 0.f);
}

TEST(MatrixSolvers, InverseSymmetric)
{
	Matrix out(3, 3);
	ASSERT_TRUE(Identity(3).InverseSymmetric(out));
	ExpectNear(out, Identity(3), 0);
	Matrix d(2, 2);
	ASSERT_TRUE(MakeMatrix(2, 2, {4, 0, 0, 9}).InverseSymmetric(d));
	ExpectNear(d, MakeMatrix(2, 2, {0.25f, 0, 0, 1 / 9.f}), 1e-7f);
	ASSERT_TRUE(Spd().InverseSymmetric(out));
	ExpectNear(Spd() * out, Identity(3), 1e-5f);
	Matrix general(3, 3);
	// The general inverse must agree, which also covers the half mirrored by symmetry.
	Spd().Inverse(general);
	ExpectNear(out, general, 1e-6f);
	EXPECT_FALSE(MakeMatrix(2, 2, {1, 2, 2, 1}).InverseSymmetric(d));
}
