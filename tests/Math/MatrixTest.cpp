/*
 * Checks storage, resizing, products, blocks and Vector3 conversions of the run-time sized Matrix.
 * Rows lie a stride apart that can exceed the column count, so contents are compared through
 * Elements, which leaves the padding out, while other checks look at the padding itself. The
 * resizing methods differ in what they keep: contents, positions or just the storage. Sizes that
 * do not fit throw Matrix::BadSize, or Vector3::BadSize from operations with a Vector3, apart from
 * one DotProduct that answers 0.
 */
#include "Math/Matrix.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector.h"
#include "Math/Vector3.h"
#include "support/MathValues.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace vanto::math;
using vanto::test::MakeMatrix;

namespace
{
	// Lists the used elements row by row without padding, so matrices of different stride can be
	// compared. The shape is not part of the list.
	std::vector<float> Elements(const Matrix &m)
	{
		std::vector<float> e;
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				e.push_back(m(i, j));
		return e;
	}

	// A recognisable value per element.
	void Fill(Matrix &m)
	{
		// Row 1, column 2 gets 10 + 2 + 1 = 13. Values stay distinct up to ten columns.
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				m(i, j) = float(10 * i + j + 1);
	}
}

TEST(Matrix, StorageGeometry)
{
	Matrix m(3, 5);
	// Five columns are padded to a stride of 8. The 40 floats are four rows of 8 and 8 more.
	EXPECT_EQ(m.stride, 8u);
	EXPECT_EQ(m.capacity, 40u);
	// Aligned loads of four floats need addresses divisible by 16.
	EXPECT_EQ(reinterpret_cast<uintptr_t>(m.values) % 16, 0u);
	// 2 * 8 + 4 = 20: positions follow the stride, not the column count.
	EXPECT_EQ(m.ElementPointer(2, 4), m.values + 20);
	EXPECT_FALSE(m.HasNonZeroPadding());
	// The whole fourth row and columns 5 to 7 are padding.
	m.values[3 * 8 + 1] = 1;
	EXPECT_TRUE(m.HasNonZeroPadding());
	m.ClearPadding();
	EXPECT_FALSE(m.HasNonZeroPadding());
	// Column 7 of row 0. NaN in the padding must count as non-zero too.
	m.values[7] = NAN;
	EXPECT_TRUE(m.HasNonZeroPadding());
}

TEST(Matrix, ResizePolicies)
{
	Matrix m(4, 4);
	Fill(m);
	m.Resize(5, 5);
	EXPECT_EQ(m.capacity, 72u);
	EXPECT_EQ(m.stride, 8u);
	float *storage = m.values;
	// Shrinking keeps the block and its capacity, but the stride falls from 8 to 4. Element (1, 0)
	// is now read at index 4 instead of 8, so Resize does not keep contents.
	m.Resize(4, 4);
	EXPECT_EQ(m.values, storage);
	EXPECT_EQ(m.capacity, 72u);
	EXPECT_EQ(m.stride, 4u);

	// ResizeKeepContents keeps the sixteen old elements at their positions.
	Matrix k(4, 4);
	Fill(k);
	std::vector<float> before = Elements(k);
	// The stride grows from 4 to 8, so rows have to move: element (1, 0) goes from index 4 to
	// index 8.
	k.ResizeKeepContents(5, 5);
	EXPECT_EQ(k.stride, 8u);
	for (unsigned i = 0; i < 4; i++)
		for (unsigned j = 0; j < 4; j++)
			EXPECT_EQ(k(i, j), before[4 * i + j]);
	// Growing one way while shrinking the other keeps the overlap.
	Matrix mixed(4, 4);
	Fill(mixed);
	// The overlap is two rows of four columns; its last element is (1, 3) = 14.
	mixed.ResizeKeepContents(2, 8);
	EXPECT_EQ(mixed(1, 3), 14.f);
	EXPECT_EQ(mixed(0, 0), 1.f);

	// ResizeInPlace keeps the stride and so the contents while it can.
	Matrix p(2, 3);
	Fill(p);
	// The stride of 4 already has room for a fourth column, so nothing moves.
	p.ResizeInPlace(2, 4);
	EXPECT_EQ(p.stride, 4u);
	EXPECT_EQ(p(1, 2), 13.f);
	p.ResizeInPlace(1, 2);
	EXPECT_EQ(p(0, 1), 2.f);

	// ResizeClearPadding keeps contents in place and zeroes the new padding.
	Matrix c(3, 3);
	Fill(c);
	// The old third row and column turn into padding and must be zeroed. Growing back then shows 0
	// at (2, 2), not the 23 that stood there.
	c.ResizeClearPadding(2, 2);
	EXPECT_EQ(c(1, 1), 12.f);
	EXPECT_FALSE(c.HasNonZeroPadding());
	c.ResizeClearPadding(3, 3);
	EXPECT_EQ(c(2, 2), 0.f);
	EXPECT_EQ(c(1, 1), 12.f);

	// Shrinking never releases storage; ClearSize keeps it too.
	storage = c.values;
	// Sets the size to zero but holds on to the storage, which the next Resize uses again. Release
	// gives it up and leaves a null pointer.
	c.ClearSize();
	EXPECT_EQ(c.rows, 0u);
	c.Resize(2, 2);
	EXPECT_EQ(c.values, storage);
	c.Release();
	EXPECT_EQ(c.values, nullptr);
	EXPECT_EQ(c.capacity, 0u);
}

TEST(Matrix, ConstructionAndAssignment)
{
	// The constructor with a fill value refuses an empty shape, while the one without accepts 0 x
	// 3 below.
	EXPECT_THROW(Matrix(0, 3, 1.f), Matrix::BadSize);
	Matrix sevens(2, 2, 7.f);
	EXPECT_EQ(Elements(sevens), std::vector<float>(4, 7.f));

	Matrix empty(0, 3);
	Matrix target(2, 2);
	// Assigning from an empty matrix throws, although copy construction keeps its 0 x 3 shape.
	EXPECT_THROW(target = empty, Matrix::BadSize);
	Matrix copy(empty);
	EXPECT_EQ(copy.rows, 0u);
	EXPECT_EQ(copy.columns, 3u);

	Matrix a = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
	Matrix b;
	b = a;
	EXPECT_EQ(Elements(b), Elements(a));
	// Assignment copies into storage of its own.
	EXPECT_NE(b.values, a.values);
	Matrix id(3, 3);
	// Identity() works at the size the matrix already has; Unit(n) sets the size itself.
	id.Identity();
	EXPECT_EQ(Elements(id), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
	Matrix u;
	u.Unit(2);
	EXPECT_EQ(Elements(u), (std::vector<float>{1, 0, 0, 1}));
	// Shapes travel with the contents: a becomes the 2 x 2 and u the 2 x 3.
	Swap(a, u);
	EXPECT_EQ(a.rows, 2u);
	EXPECT_EQ(u.columns, 3u);
}

TEST(Matrix, InsertAndRemoveRowsAndColumns)
{
	Matrix m = MakeMatrix(2, 2, {1, 2, 3, 4});
	m.InsertRow(1);
	ASSERT_EQ(m.rows, 3u);
	// Row 1 keeps its former values; the old row 1 moved down.
	EXPECT_EQ(Elements(m), (std::vector<float>{1, 2, 3, 4, 3, 4}));
	// As with rows, the new column 0 shows the former values, so a caller has to write it after
	// inserting.
	m.InsertColumn(0);
	EXPECT_EQ(Elements(m), (std::vector<float>{1, 1, 2, 3, 3, 4, 3, 3, 4}));
	m.RemoveColumn(0);
	m.RemoveRow(1);
	EXPECT_EQ(Elements(m), (std::vector<float>{1, 2, 3, 4}));
	m.InsertRow(m.rows); // appends a row of undefined values
	EXPECT_EQ(m.rows, 3u);
	// An index equal to the row count appends; one more is out of range.
	EXPECT_THROW(m.InsertRow(m.rows + 1), Matrix::BadSize);
	EXPECT_THROW(m.RemoveRow(3), Matrix::BadSize);

	Matrix empty3(0, 3);
	// A matrix with columns but no rows refuses the insertion, whereas a wholly empty one grows to
	// 1 x 0.
	EXPECT_THROW(empty3.InsertRow(0), Matrix::BadSize);
	Matrix empty;
	empty.InsertRow(0);
	EXPECT_EQ(empty.rows, 1u);
	EXPECT_EQ(empty.columns, 0u);
}

TEST(Matrix, ProductsOfNonSquareSizes)
{
	Matrix a = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
	Matrix b = MakeMatrix(3, 2, {7, 8, 9, 10, 11, 12});
	// The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
	EXPECT_EQ(Elements(a * b), (std::vector<float>{58, 64, 139, 154}));
	EXPECT_EQ(Elements(b * a), (std::vector<float>{39, 54, 69, 49, 68, 87, 59, 82, 105}));
	EXPECT_THROW(a * a, Matrix::BadSize);

	// Long rows go through the four-term steps and the tail.
	Matrix wide(2, 9), tall(9, 3);
	Fill(wide);
	Fill(tall);
	Matrix expected(2, 3);
	for (unsigned i = 0; i < 2; i++)
		for (unsigned j = 0; j < 3; j++)
		{
			// A plain sum serves as the reference. All values are small whole numbers, exact in
			// float, so the order of adding cannot matter and equality may be demanded.
			float s = 0;
			for (unsigned k = 0; k < 9; k++)
				s += wide(i, k) * tall(k, j);
			expected(i, j) = s;
		}
	EXPECT_EQ(Elements(wide * tall), Elements(expected));

	Matrix t(3, 3);
	t.TransposeProduct(a, a); // aᵀ·a
	EXPECT_EQ(Elements(t), (std::vector<float>{17, 22, 27, 22, 29, 36, 27, 36, 45}));
	t.SubtractTransposeProduct(a, a);
	EXPECT_EQ(Elements(t), std::vector<float>(9, 0.f));
	// The transpose of a needs a second operand with two rows, and b has three.
	EXPECT_THROW(t.TransposeProduct(a, b), Matrix::BadSize);

	Matrix pt(2, 2);
	pt.ProductTranspose(a, a); // a·aᵀ
	EXPECT_EQ(Elements(pt), (std::vector<float>{14, 32, 32, 77}));
	// Adds a * b to what is there: 14 + 58 = 72. SetNegatedProduct below replaces the contents
	// instead.
	pt.AddProduct(a, b);
	EXPECT_EQ(Elements(pt), (std::vector<float>{72, 96, 171, 231}));
	pt.SubtractProduct(a, b);
	EXPECT_EQ(Elements(pt), (std::vector<float>{14, 32, 32, 77}));
	pt.SetNegatedProduct(a, b);
	EXPECT_EQ(Elements(pt), (std::vector<float>{-58, -64, -139, -154}));

	Matrix partial(2, 2, 0.f);
	// 1 * 7 + 2 * 9 = 25 and 1 * 8 + 2 * 10 = 28; the second row is not written and stays 0.
	partial.Product(a, b, 1, 2, 2); // first row, first two terms
	EXPECT_EQ(Elements(partial), (std::vector<float>{25, 28, 0, 0}));
	EXPECT_THROW(partial.Product(a, b, 3, 2, 2), Matrix::BadSize);

	// Multiplying into an operand gives the true product.
	Matrix sq = MakeMatrix(2, 2, {1, 2, 3, 4}), sq2 = sq;
	sq.Product(sq, sq2);
	EXPECT_EQ(Elements(sq), (std::vector<float>{7, 10, 15, 22}));

	Vector v(3);
	v(0) = 1, v(1) = 0, v(2) = -1;
	Vector av = a * v;
	EXPECT_EQ(av(0), -2.f);
	EXPECT_EQ(av(1), -2.f);
	EXPECT_THROW(b * v, Matrix::BadSize);

	Matrix diag(2, 3, 0.f);
	Matrix d2 = MakeMatrix(2, 2, {2, 0, 0, 3});
	// Row 0 is 2 times column 0 of b (7, 9, 11), row 1 is 3 times column 1 (8, 10, 12).
	diag.DiagonalProductTranspose(d2, b); // this(i, j) = d(i, i)·b(j, i)
	EXPECT_EQ(Elements(diag), (std::vector<float>{14, 18, 22, 24, 30, 36}));
	Matrix cols(2, 3, 0.f);
	// The second factor is the identity, so the result repeats a, but only from column 1 on;
	// column 0 keeps its zeros.
	cols.ProductColumnsAt(a, MakeMatrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 1);
	EXPECT_EQ(Elements(cols), (std::vector<float>{0, 2, 3, 0, 5, 6}));
}

TEST(Matrix, TransposesOfNonSquareSizes)
{
	Matrix a = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
	Matrix out(3, 2);
	a.Transpose(out);
	EXPECT_EQ(Elements(out), (std::vector<float>{1, 4, 2, 5, 3, 6}));
	Matrix small(2, 2);
	EXPECT_THROW(a.Transpose(small), Matrix::BadSize);
	// In place the shape changes to 3 x 2. The third column becomes padding and must be left zero.
	a.Transpose();
	EXPECT_EQ(a.rows, 3u);
	EXPECT_EQ(a.stride, 4u);
	EXPECT_EQ(Elements(a), Elements(out));
	EXPECT_FALSE(a.HasNonZeroPadding());

	Matrix big(6, 4);
	// By now a is 3 x 2, so its transpose fills rows 1 to 2 and columns 1 to 3, and (2, 3)
	// receives a(2, 1) = 6.
	big.InsertTranspose(a, 1, 1);
	EXPECT_EQ(big(2, 3), 6.f);
	EXPECT_THROW(big.InsertTranspose(a, 5, 0), Matrix::BadSize);
	Matrix4x4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	Matrix five(5, 5, 0.f);
	five.InsertTranspose(m4, 1, 1);
	EXPECT_EQ(five(1, 4), 13.f);
	// Four rows from row 2 on would need six.
	EXPECT_THROW(five.InsertTranspose(m4, 2, 0), Matrix::BadSize);
}

TEST(Matrix, BlocksRowsAndColumns)
{
	Matrix m(4, 4, 0.f);
	Matrix b = MakeMatrix(2, 2, {1, 2, 3, 4});
	m.Insert(b, 2, 2);
	EXPECT_EQ(m(3, 3), 4.f);
	EXPECT_THROW(m.Insert(b, 3, 0), Matrix::BadSize);
	// Adds onto the block just inserted, doubling it.
	m.AddBlock(b, 2, 2);
	EXPECT_EQ(m(3, 3), 8.f);
	Matrix sub = m.SubMatrix(2, 2, 2, 2);
	EXPECT_EQ(Elements(sub), (std::vector<float>{2, 4, 6, 8}));
	EXPECT_THROW(m.SubMatrix(3, 0, 2, 1), Matrix::BadSize);
	// Copies one row of two columns from (1, 0) of b to (0, 0) of m, so m(0, 1) is b(1, 1).
	m.CopyBlock(b, 0, 0, 1, 0, 1, 2);
	EXPECT_EQ(m(0, 1), 4.f);
	// Blocks the caller would otherwise have to keep inside both matrices.
	EXPECT_THROW(m.SetBlock(b, 3, 3, 2, 2), Matrix::BadSize);
	EXPECT_THROW(m.SetBlock(b, 0, 0, 3, 1), Matrix::BadSize);
	float sixteen[16] = {};
	EXPECT_THROW(m.Insert4x4(sixteen, 1, 0), Matrix::BadSize);
	Matrix small(1, 1, 0.f);
	EXPECT_THROW(small.AddScaled(1, b), Matrix::BadSize);
	Vector three(3);
	EXPECT_THROW(m.SetColumn(three, 0), Matrix::BadSize);
	EXPECT_THROW(small.OuterProduct(three), Matrix::BadSize);

	Matrix s = MakeMatrix(3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 6});
	// The upper triangle is mirrored down, replacing the zeros below the diagonal. Only a square
	// matrix has such a mirror.
	s.SymmetriseFromUpper();
	EXPECT_EQ(Elements(s), (std::vector<float>{1, 2, 3, 2, 4, 5, 3, 5, 6}));
	EXPECT_THROW(b.SubMatrix(0, 0, 1, 2).SymmetriseFromUpper(), Matrix::BadSize);
	EXPECT_EQ(MakeMatrix(2, 2, {2, 9, 9, 4}).DiagonalProduct(), 8.f);
	EXPECT_THROW(Matrix().DiagonalProduct(), Matrix::BadSize);

	Matrix r = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
	r.SwapRows(0, 1);
	EXPECT_EQ(Elements(r), (std::vector<float>{4, 5, 6, 1, 2, 3}));
	EXPECT_THROW(r.SwapRows(0, 2), Matrix::BadSize);
	// 4 * 1 + 5 * 2 + 6 * 3 = 32.
	EXPECT_EQ(r.RowDot(0, 1), 32.f);
	// Source and target are the same matrix: row 0 gets -4 times row 1, so 4 - 4 = 0, 5 - 8 = -3
	// and 6 - 12 = -6.
	r.AddScaledRow(0, -4, r, 1);
	EXPECT_EQ(Elements(r), (std::vector<float>{0, -3, -6, 1, 2, 3}));
	Vector v(2);
	v(0) = 1, v(1) = 1;
	Matrix row(1, 3, 0.f);
	// Each column of r is weighted by v and summed: 0 + 1, -3 + 2, -6 + 3.
	row.AddRowProduct(v, r, 0, 0);
	EXPECT_EQ(Elements(row), (std::vector<float>{1, -1, -3}));
	EXPECT_THROW(row.AddRowProduct(v, r, 0, 0, 4), Matrix::BadSize);

	Vector x(0.f, 0.f, 1.f);
	Matrix axes = MakeMatrix(3, 2, {1, 0, 0, 1, 0, 0});
	Matrix crossed(3, 2, 0.f);
	crossed.SetCrossColumns(x, axes); // z × x = y, z × y = −x
	EXPECT_EQ(Elements(crossed), (std::vector<float>{0, -1, 1, 0, 0, 0}));
	EXPECT_THROW(crossed.AddCrossColumns(Vector(2), axes), Matrix::BadSize);
}

TEST(Matrix, Vector3Conversions)
{
	Matrix m(3, 3, 0.f);
	SetRow(m, Vector3(1, 2, 3), 0);
	// Written after the row, so the shared element (0, 2) ends as 4, not 3.
	SetColumn(m, Vector3(4, 5, 6), 2);
	EXPECT_EQ(Elements(m), (std::vector<float>{1, 2, 4, 0, 0, 5, 0, 0, 6}));
	SetNegativeRow(m, Vector3(1, 1, 1), 1);
	EXPECT_EQ(m(1, 2), -1.f);
	EXPECT_THROW(SetNegativeRow(m, Vector3(1, 1, 1), 3), Vector3::BadSize);
	EXPECT_THROW(SetRow(m, Vector3(1, 1, 1), 3), Vector3::BadSize);
	EXPECT_THROW(SetColumn(m, Vector3(1, 1, 1), 3), Vector3::BadSize);
	Vector3 out;
	ExtractRow(m, out, 0);
	EXPECT_EQ(out.z, 4.f);
	EXPECT_FLOAT_EQ(RowDot(m, 0, Vector3(1, 1, 1)), 7.f);
	EXPECT_THROW(RowDot(m, 3, Vector3(1, 1, 1)), Vector3::BadSize);
	// The transpose times the x axis picks out row 0, (1, 2, 4).
	TransposeMultiply(out, m, Vector3(1, 0, 0));
	EXPECT_EQ(out.z, 4.f);

	// Four columns do not fit a three-component row, and two rows do not fit the transposed
	// product.
	Matrix wide(2, 4, 1.f);
	EXPECT_THROW(ExtractRow(wide, out, 0), Vector3::BadSize);
	EXPECT_THROW(AddToRow(wide, 0, Vector3(1, 1, 1)), Vector3::BadSize);
	EXPECT_THROW(TransposeMultiply(out, wide, Vector3(1, 1, 1)), Vector3::BadSize);

	Matrix affine = MakeMatrix(4, 4, {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1});
	Vector3 p(1, 2, 3);
	// The point is taken with w = 1, so the translation in column 3 is added: 1 + 5 = 6 and 3 + 7
	// = 10.
	Multiply4(out, affine, p);
	EXPECT_EQ(out.x, 6.f);
	EXPECT_EQ(out.z, 10.f);
	EXPECT_EQ(out.w, 1.f);
	EXPECT_THROW(Multiply4(out, m, p), Vector3::BadSize);

	Vector a(1.f, 2.f, 3.f), b(1.f, 1.f, 1.f), two(2);
	EXPECT_FLOAT_EQ(DotProduct(Vector3(1, 1, 1), a), 6.f);
	// A length other than 3 yields 0 here without an exception, while Add, Subtract, CrossProduct
	// and += throw.
	EXPECT_EQ(DotProduct(Vector3(1, 1, 1), two), 0.f);
	Add(out, a, b);
	EXPECT_EQ(out.z, 4.f);
	EXPECT_THROW(Add(out, a, two), Vector3::BadSize);
	Subtract(out, Vector3(1, 1, 1), a);
	EXPECT_EQ(out.z, -2.f);
	EXPECT_THROW(Subtract(out, Vector3(1, 1, 1), two), Vector3::BadSize);
	Vector diff(3);
	Subtract(diff, Vector3(1, 1, 1), Vector3(0, 1, 2));
	EXPECT_EQ(diff(2), -1.f);
	CrossProduct(out, a, b);
	// 2 * 1 - 3 * 1 = -1, which fixes the order of the operands.
	EXPECT_EQ(out.x, -1.f);
	EXPECT_THROW(CrossProduct(out, a, two), Vector3::BadSize);
	Vector3 acc(1, 1, 1);
	acc += a;
	EXPECT_EQ(acc.z, 4.f);
	EXPECT_THROW(acc += two, Vector3::BadSize);
}
