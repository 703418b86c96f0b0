/*
 * Implements a dense float matrix whose element (i, j) lives at values[i * stride + j], inside a
 * heap block whose elements start on a 16-byte boundary. Rows and columns are rounded up to
 * multiples of four for storage; the extra floats are padding, which the arithmetic neither reads
 * nor counts. The resize methods decide the stride and block and differ in what they promise about
 * old contents, so everything after them must index through each matrix's own stride. Size checks
 * throw BadSize ahead of the element writes they guard, but several row helpers and accumulating
 * products have no check and rely on the caller for matching sizes. Only the full Product takes
 * its own target as an operand by way of a scratch matrix.
 */
#include "Math/Matrix.h"
#include "Math/AlignedFloats.h"
#include "Math/MathAssert.h"
#include "Math/Matrix4x4.h"
#include "Math/ScaledCopy.h"
#include "Math/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vanto::math
{
	namespace
	{
		unsigned Padded(unsigned n)
		{
			// Rounds up to a multiple of four: 5 gives 8, 4 stays 4 and 0 stays 0.
			return (n + 3u) & ~3u;
		}

		// Copies the triangle above the diagonal of a square matrix onto the
		// one below it (fromUpper), or the one below onto the one above.
		template <bool fromUpper>
		void MirrorTriangle(Matrix &m)
		{
			if (m.rows != m.columns)
				throw Matrix::BadSize();
			// Visits each off-diagonal pair once with i < j, so (0, 2) is paired with (2, 0) and
			// the diagonal is never touched.
			for (unsigned i = 0; i < m.rows; i++)
				for (unsigned j = i + 1; j < m.rows; j++)
				{
					float &upper = m.values[i * m.stride + j], &lower = m.values[j * m.stride + i];
					if constexpr (fromUpper)
						lower = upper;
					else
						upper = lower;
				}
		}

		// True when start + n exceeds limit, without wrapping.
		bool Exceeds(unsigned start, unsigned n, unsigned limit)
		{
			// The sum is taken in 64 bits: start 4294967295 with n 2 gives 4294967297, where 32
			// bits would wrap to 1 and pass the test.
			return uint64_t(start) + n > limit;
		}

		// Sum of a[l]·b[l·bStride] for l < k, in ascending l: four terms per
		// step while more than four remain, then the last one to four.
		float Dot(const float *a, const float *b, unsigned bStride, unsigned k)
		{
			float s = 0.f;
			unsigned l = 0;
			// k - l cannot wrap, because l advances by four only while more than four terms
			// remain. With k = 8 one step runs and four terms are left for the tail; with k = 9
			// two steps run and one is left.
			for (; k - l > 4; l += 4)
			{
				// Four separate additions keep the rounding of a plain loop; summing the four
				// products first and adding them together could change the last bits.
				s += a[l] * b[l * bStride];
				s += a[l + 1] * b[(l + 1) * bStride];
				s += a[l + 2] * b[(l + 2) * bStride];
				s += a[l + 3] * b[(l + 3) * bStride];
			}
			for (; l < k; l++)
				s += a[l] * b[l * bStride];
			return s;
		}

		// Sum of a[l·aStride]·b[l·bStride], same order.
		float Dot2(const float *a, unsigned aStride, const float *b, unsigned bStride, unsigned k)
		{
			// With a stride on both sides this multiplies a column by a column, which is what the
			// transpose products need: element l of column i sits at a.values[i + l * a.stride].
			float s = 0.f;
			unsigned l = 0;
			for (; k - l > 4; l += 4)
			{
				s += a[l * aStride] * b[l * bStride];
				s += a[(l + 1) * aStride] * b[(l + 1) * bStride];
				s += a[(l + 2) * aStride] * b[(l + 2) * bStride];
				s += a[(l + 3) * aStride] * b[(l + 3) * bStride];
			}
			for (; l < k; l++)
				s += a[l * aStride] * b[l * bStride];
			return s;
		}
	}

	// ---- Storage ----

	void Matrix::Allocate(unsigned floats)
	{
		// The old block is freed first, so whatever must survive has to be copied out beforehand.
		// The new block is all zeros, and pointers into the old one are dead.
		values = ReallocateAligned(block, capacity, floats);
	}

	unsigned Matrix::Storage() const
	{
		// Counts from values, not from block, so floats skipped to reach the 16-byte boundary are
		// left out; an empty matrix gives 0.
		return AlignedStorage(block, capacity, values);
	}

	Matrix::Matrix(unsigned r, unsigned c)
	{
		Resize(r, c);
	}

	Matrix::Matrix(unsigned r, unsigned c, float value)
	{
		// A filled matrix must have at least one element; the test comes before anything is
		// allocated.
		if (r == 0 || c == 0)
			throw BadSize();
		Resize(r, c);
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] = value;
	}

	Matrix::Matrix(const Matrix &m)
	{
		Resize(m.rows, m.columns);
		// Clears the padding at the ends of the rows, which the copy below does not write.
		if (values)
			std::memset(values, 0, size_t(rows) * stride * sizeof(float));
		// Goes row by row because the strides can differ: m may have kept a wide stride after
		// shrinking, while the copy gets the tightest padded one.
		for (unsigned i = 0; i < rows; i++)
			std::memcpy(values + i * stride, m.values + i * m.stride, columns * sizeof(float));
	}

	Matrix::~Matrix()
	{
		delete[] block;
	}

	void Matrix::Release()
	{
		delete[] block;
		// Leaves the same state as an empty matrix, so a later resize or the destructor finds a
		// null block and no capacity.
		block = values = nullptr;
		capacity = stride = rows = columns = 0;
	}

	void Swap(Matrix &a, Matrix &b)
	{
		// Only pointers and sizes change hands, no elements. values stays correct because it
		// points into the heap block that moves along with it.
		std::swap(a.values, b.values);
		std::swap(a.capacity, b.capacity);
		std::swap(a.stride, b.stride);
		std::swap(a.rows, b.rows);
		std::swap(a.columns, b.columns);
		std::swap(a.block, b.block);
	}

	// Contents undefined; stride padded(c); padding cleared.
	void Matrix::Resize(unsigned r, unsigned c)
	{
		// An unchanged shape returns before anything else, so contents, padding and a possibly
		// wider stride all stay as they were.
		if (r == rows && c == columns)
			return;
		const bool grows = r > rows || c > columns;
		const unsigned need = Padded(r) * Padded(c);
		// Aligning can skip up to three floats, so need + 8 leaves at least need + 5 behind
		// values. A 3x5 matrix needs 4 * 8 = 32 floats and allocates 40. Storage is tested as well
		// as capacity because only the floats from values onwards are usable.
		if ((grows && capacity < need) || Storage() < need)
			Allocate(need + 8);
		stride = Padded(c);
		rows = r;
		columns = c;
		ClearPadding();
	}

	// Keeps the stride (and so the contents in place) unless growing forces a
	// new one; padding untouched.
	void Matrix::ResizeInPlace(unsigned r, unsigned c)
	{
		if (r == rows && c == columns)
			return;
		if (r > rows || c > columns)
		{
			const unsigned need = Padded(r) * Padded(c);
			const bool reallocate = capacity < need;
			if (reallocate)
				Allocate(need + 8);
			// The old stride survives if a row still fits in it and all padded rows fit behind
			// values: going from 5 to 7 columns keeps 8. When it does change, no element is moved,
			// so the old contents no longer line up with their indices; ResizeKeepContents is the
			// one that relocates them.
			if (reallocate || stride < c || Storage() < Padded(r) * stride)
				stride = Padded(c);
		}
		rows = r;
		columns = c;
	}

	// Keeps the old top-left block: when the stride changes or the block is
	// reallocated the contents go through a scratch copy.
	void Matrix::ResizeKeepContents(unsigned r, unsigned c)
	{
		if (r == rows && c == columns)
			return;
		// Shrinking only changes the counts. Values that drop out of the shape stay in storage,
		// where they now count as padding.
		if (!(r > rows || c > columns))
		{
			rows = r;
			columns = c;
			return;
		}
		const unsigned need = Padded(r) * Padded(c);
		const bool reallocate = capacity < need;
		// Growing a 3x4 matrix to 3x5 raises need from 16 to 32 floats; a block of 24 is too
		// small, so it is replaced and the stride goes from 4 to 8. Growing 3x5 to 3x6 changes
		// neither and takes the early return below.
		const unsigned newStride = (reallocate || stride < c || Storage() < Padded(r) * stride) ? Padded(c) : stride;
		if (!reallocate && newStride == stride)
		{
			rows = r;
			columns = c;
			return;
		}
		// An empty matrix has no contents the copy back could take.
		if (rows == 0 || columns == 0)
			throw BadSize();
		// The copy must be taken before Allocate frees the block and before stride changes, since
		// it reads the elements through the old layout.
		Matrix scratch(*this);
		if (reallocate)
			Allocate(need + 8);
		stride = newStride;
		rows = r;
		columns = c;
		// Copy back the overlap, so growing in one direction while shrinking in
		// the other keeps what still fits instead of failing after the old block is gone.
		const unsigned keepRows = std::min(rows, scratch.rows), keepColumns = std::min(columns, scratch.columns);
		// Elements outside the overlap are not set here: they are zero in a new block but hold
		// leftover values in a reused one.
		for (unsigned i = 0; i < keepRows; i++)
			std::memmove(values + i * stride, scratch.values + i * scratch.stride, keepColumns * sizeof(float));
	}

	// Keeps contents in place while the stride is unchanged; zeroes the padding
	// over padded(r) rows and padded(c) columns.
	void Matrix::ResizeClearPadding(unsigned r, unsigned c)
	{
		if (r == rows && c == columns)
			return;
		ResizeInPlace(r, c);
		// Covers only Padded(c) columns; if the stride stayed wider than that, the floats beyond
		// are left alone, unlike in ClearPadding.
		for (unsigned i = 0; i < Padded(r); i++)
			for (unsigned j = 0; j < Padded(c); j++)
				if (i >= r || j >= c)
					values[i * stride + j] = 0.f;
	}

	void Matrix::ClearPadding()
	{
		// A 3x5 matrix with stride 8 gets columns 5 to 7 cleared in rows 0 to 2, and the whole of
		// row 3. The inner loop starts at 0 for rows below the last real one.
		for (unsigned i = 0; i < Padded(rows); i++)
			for (unsigned j = (i < rows ? columns : 0u); j < stride; j++)
				values[i * stride + j] = 0.f;
	}

	bool Matrix::HasNonZeroPadding() const
	{
		// Walks the same floats as ClearPadding. The negated comparison makes a NaN count as
		// non-zero, while -0 counts as zero.
		for (unsigned i = 0; i < Padded(rows); i++)
			for (unsigned j = (i < rows ? columns : 0u); j < stride; j++)
				if (!(values[i * stride + j] == 0.f))
					return true;
		return false;
	}

	void Matrix::ZeroStorage()
	{
		// Includes the padding columns and padding rows. The test keeps a null pointer away from
		// memset when nothing is allocated.
		if (values)
			std::memset(values, 0, size_t(Padded(rows)) * stride * sizeof(float));
	}

	void Matrix::ZeroSquare(unsigned n)
	{
		// Clears the padded square, not just n by n: n = 5 zeroes 8 by 8, including real elements
		// in rows and columns 5 to 7 if the matrix has them.
		const unsigned p = Padded(n);
		if (p == 0)
			return;
		// The block must fit the rows as laid out and the storage behind them.
		if (p > stride || uint64_t(p) * stride > Storage())
			throw BadSize();
		for (unsigned i = 0; i < p; i++)
			std::memset(values + i * stride, 0, p * sizeof(float));
	}

	void Matrix::Identity()
	{
		// Works for rectangular matrices too: the ones stop at the shorter side. Padding ends up
		// zero as well, which Unit does not ensure when the shape stays the same.
		ZeroStorage();
		for (unsigned i = 0; i < std::min(rows, columns); i++)
			values[i * stride + i] = 1.f;
	}

	void Matrix::Unit(unsigned n)
	{
		// n = 0 means keep the present shape, whatever it is, and only rewrite the elements.
		if (n != 0)
			Resize(n, n);
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] = (i == j) ? 1.f : 0.f;
	}

	// ---- Element access ----

	float *Matrix::ElementPointer(unsigned row, unsigned column)
	{
		// The bound is the storage, not rows and columns, so padding may be addressed. The check
		// exists in debug builds only.
		VANTO_MATH_DEBUG_ASSERT(uint64_t(row) * stride + column < Storage());
		return values + row * stride + column;
	}

	const float *Matrix::ElementPointer(unsigned row, unsigned column) const
	{
		VANTO_MATH_DEBUG_ASSERT(uint64_t(row) * stride + column < Storage());
		return values + row * stride + column;
	}

	void Matrix::SwapRows(unsigned a, unsigned b)
	{
		if (a >= rows || b >= rows)
			throw BadSize();
		if (a == b)
			return;
		// Swaps the real columns only; padding stays with its row position.
		for (unsigned j = 0; j < columns; j++)
			std::swap(values[a * stride + j], values[b * stride + j]);
	}

	float Matrix::RowDot(unsigned a, unsigned b) const
	{
		float s = 0.f;
		for (unsigned k = 0; k < columns; k++)
			s += (*this)(a, k) * (*this)(b, k);
		return s;
	}

	float Matrix::RowDot(unsigned a, const Matrix &m, unsigned b) const
	{
		float s = 0.f;
		// m must have at least as many columns as this matrix; the loop length comes from this
		// side alone.
		for (unsigned k = 0; k < columns; k++)
			s += (*this)(a, k) * m(b, k);
		return s;
	}

	bool Matrix::ContainsNan() const
	{
		// Looks at real elements only, so a NaN in the padding is not reported, and infinities do
		// not count.
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				if (std::isnan(values[i * stride + j]))
					return true;
		return false;
	}

	float Matrix::AbsoluteSum() const
	{
		float s = 0.f;
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				s += std::fabs(values[i * stride + j]);
		return s;
	}

	// ---- Whole-matrix arithmetic ----

	Matrix &Matrix::operator=(const Matrix &m)
	{
		if (&m == this)
			return *this;
		// An empty source is refused and the target keeps its contents, because the test comes
		// before Resize.
		if (m.rows == 0 || m.columns == 0)
			throw BadSize();
		Resize(m.rows, m.columns);
		CopyTopLeft(m);
		return *this;
	}

	Matrix &Matrix::operator=(const float *a)
	{
		// The source is packed without padding and the shape stays as it is. In a 2x3 matrix a[3]
		// is element (1, 0), stored at values[4] when the stride is 4.
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] = a[i * columns + j];
		return *this;
	}

	Matrix &Matrix::operator+=(const Matrix &m)
	{
		if (m.rows != rows || m.columns != columns)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] += m.values[i * m.stride + j];
		return *this;
	}

	Matrix &Matrix::operator-=(const Matrix &m)
	{
		if (m.rows != rows || m.columns != columns)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] -= m.values[i * m.stride + j];
		return *this;
	}

	Matrix &Matrix::operator*=(float x)
	{
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] *= x;
		return *this;
	}

	Matrix &Matrix::operator/=(float x)
	{
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] /= x;
		return *this;
	}

	void Matrix::RequireBlock(unsigned r, unsigned c, unsigned n, unsigned k) const
	{
		// Passes when the n by k block at (r, c) lies inside the matrix. An empty block starting
		// exactly at the end is accepted.
		if (Exceeds(r, n, rows) || Exceeds(c, k, columns))
			throw BadSize();
	}

	// The scaled forms run over m's size: a smaller target would be written past its rows.
	void Matrix::AddScaled(float x, const Matrix &m)
	{
		RequireBlock(0, 0, m.rows, m.columns);
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				values[i * stride + j] += x * m.values[i * m.stride + j];
	}

	void Matrix::SubtractScaled(float x, const Matrix &m)
	{
		RequireBlock(0, 0, m.rows, m.columns);
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				values[i * stride + j] -= x * m.values[i * m.stride + j];
	}

	void Matrix::SetScaled(float x, const Matrix &m)
	{
		// Only the top-left part of m's size is written; a larger target keeps its other elements,
		// as in AddScaled and SubtractScaled.
		RequireBlock(0, 0, m.rows, m.columns);
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				values[i * stride + j] = x * m.values[i * m.stride + j];
	}

	Matrix Matrix::operator/(float x) const
	{
		return DividedCopy(*this, x);
	}

	Matrix operator*(float x, const Matrix &m)
	{
		return ScaledCopy(m, x);
	}

	Matrix operator*(const Matrix &m, float x)
	{
		return x * m;
	}

	void Matrix::Transpose()
	{
		// The scratch matrix is needed because the layout itself changes: writing a rectangular
		// result in place would overwrite elements not yet read.
		Matrix t(columns, rows);
		Transpose(t);
		Resize(t.rows, t.columns);
		for (unsigned i = 0; i < rows; i++)
			std::memcpy(values + i * stride, t.values + i * t.stride, columns * sizeof(float));
	}

	void Matrix::Transpose(Matrix &out) const
	{
		// out may be larger and keeps its other elements. It must be a different matrix: in place,
		// (1, 0) would be overwritten by (0, 1) before it was read.
		if (out.rows < columns || out.columns < rows)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				out.values[j * out.stride + i] = values[i * stride + j];
	}

	void Matrix::SymmetriseFromUpper()
	{
		MirrorTriangle<true>(*this);
	}

	void Matrix::SymmetriseFromLower()
	{
		MirrorTriangle<false>(*this);
	}

	void Matrix::SymmetriseRow(unsigned a)
	{
		if (rows != columns)
			throw BadSize();
		// Row a is the source and column a the target; a must be below rows.
		for (unsigned i = 0; i < rows; i++)
			(*this)(i, a) = (*this)(a, i);
	}

	void Matrix::InvertDiagonal()
	{
		if (rows != columns)
			throw BadSize();
		// This gives the inverse only of a diagonal matrix, since the off-diagonal elements are
		// left as they are. A zero on the diagonal becomes an infinity.
		for (unsigned i = 0; i < rows; i++)
			values[i * stride + i] = 1.f / values[i * stride + i];
	}

	float Matrix::DiagonalProduct() const
	{
		if (rows != columns || rows == 0)
			throw BadSize();
		// The product starts from the first element, which is why an empty matrix is refused
		// above. For a triangular matrix this is the determinant.
		float p = values[0];
		for (unsigned i = 1; i < rows; i++)
			p *= values[i * stride + i];
		return p;
	}

	void Matrix::OuterProduct(const Vector &v)
	{
		// v times its own transpose goes into the top-left square; a larger target keeps the rest.
		RequireBlock(0, 0, v.size, v.size);
		for (unsigned i = 0; i < v.size; i++)
			for (unsigned j = 0; j < v.size; j++)
				values[i * stride + j] = v(i) * v(j);
	}

	// ---- Blocks, rows and columns ----

	void Matrix::CopyTopLeft(const Matrix &m)
	{
		// The target may be larger and keeps its other elements, but neither side may be empty. It
		// never resizes, so assignment has to call Resize first.
		if (rows < m.rows || columns < m.columns || rows == 0 || columns == 0 || m.rows == 0 || m.columns == 0)
			throw BadSize();
		for (unsigned i = 0; i < m.rows; i++)
			std::memmove(values + i * stride, m.values + i * m.stride, m.columns * sizeof(float));
	}

	void Matrix::Insert(const Matrix &m, unsigned r, unsigned c)
	{
		RequireBlock(r, c, m.rows, m.columns);
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				values[(r + i) * stride + c + j] = m.values[i * m.stride + j];
	}

	void Matrix::InsertTranspose(const Matrix &m, unsigned r, unsigned c)
	{
		// The sizes swap along with the indices: a 2x3 source needs a 3x2 block here.
		RequireBlock(r, c, m.columns, m.rows);
		for (unsigned i = 0; i < m.columns; i++)
			for (unsigned j = 0; j < m.rows; j++)
				values[(r + i) * stride + c + j] = m.values[j * m.stride + i];
	}

	void Matrix::InsertTranspose(const Matrix4x4 &m, unsigned r, unsigned c)
	{
		RequireBlock(r, c, 4, 4);
		// The source is read as rows of four, so 4 * j + i picks row j, column i and the block
		// receives the transpose; Insert4x4 uses 4 * i + j and keeps the orientation.
		for (unsigned i = 0; i < 4; i++)
			for (unsigned j = 0; j < 4; j++)
				values[(r + i) * stride + c + j] = m.m[4 * j + i];
	}

	void Matrix::Insert4x4(const float *a, unsigned r, unsigned c)
	{
		RequireBlock(r, c, 4, 4);
		for (unsigned i = 0; i < 4; i++)
			for (unsigned j = 0; j < 4; j++)
				values[(r + i) * stride + c + j] = a[4 * i + j];
	}

	void Matrix::AddBlock(const Matrix &m, unsigned r, unsigned c)
	{
		RequireBlock(r, c, m.rows, m.columns);
		for (unsigned i = 0; i < m.rows; i++)
			for (unsigned j = 0; j < m.columns; j++)
				values[(r + i) * stride + c + j] += m.values[i * m.stride + j];
	}

	void Matrix::CopyBlock(const Matrix &m, unsigned r, unsigned c, unsigned sr, unsigned sc, unsigned n, unsigned k)
	{
		RequireBlock(r, c, n, k);
		m.RequireBlock(sr, sc, n, k);
		// Copies in ascending order with no scratch. If m is this matrix and the blocks overlap, a
		// target further on in memory would read elements already overwritten.
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < k; j++)
				values[(r + i) * stride + c + j] = m.values[(sr + i) * m.stride + sc + j];
	}

	void Matrix::SetBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k)
	{
		RequireBlock(r, c, n, k);
		// The source block is the top-left n by k part of m; CopyBlock is the form with a source
		// offset.
		m.RequireBlock(0, 0, n, k);
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < k; j++)
				values[(r + i) * stride + c + j] = m.values[i * m.stride + j];
	}

	void Matrix::SetNegatedBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k)
	{
		RequireBlock(r, c, n, k);
		m.RequireBlock(0, 0, n, k);
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < k; j++)
				values[(r + i) * stride + c + j] = -m.values[i * m.stride + j];
	}

	void Matrix::SubtractBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k)
	{
		RequireBlock(r, c, n, k);
		m.RequireBlock(0, 0, n, k);
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < k; j++)
				values[(r + i) * stride + c + j] -= m.values[i * m.stride + j];
	}

	Matrix Matrix::SubMatrix(unsigned r, unsigned c, unsigned n, unsigned k) const
	{
		RequireBlock(r, c, n, k);
		Matrix s(n, k);
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = 0; j < k; j++)
				s.values[i * s.stride + j] = values[(r + i) * stride + c + j];
		return s;
	}

	void Matrix::InsertProduct(const Matrix &a, const Matrix &b, unsigned r, unsigned c)
	{
		RequireBlock(r, c, a.rows, b.columns);
		// b may have more rows than a has columns; the extra ones are ignored.
		if (b.rows < a.columns)
			throw BadSize();
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.columns; j++)
			{
				float s = 0.f;
				for (unsigned k = 0; k < a.columns; k++)
					s += a(i, k) * b(k, j);
				// Each sum is stored at once, so the target must not be a or b, or later sums
				// would read results in place of operands.
				values[(r + i) * stride + c + j] = s;
			}
	}

	void Matrix::AddRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c)
	{
		AddRowProduct(v, m, row, c, m.columns);
	}

	void Matrix::AddRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c, unsigned n)
	{
		// v acts as a row vector, so its size must match m's rows. n limits how many of m's
		// columns are used, and the target span c to c + n must fit in the row.
		if (row >= rows || Exceeds(c, n, columns) || m.rows != v.size || n > m.columns)
			throw BadSize();
		for (unsigned i = 0; i < n; i++)
		{
			float s = 0.f;
			for (unsigned j = 0; j < m.rows; j++)
				s += v.values[j] * m.values[j * m.stride + i];
			values[row * stride + c + i] += s;
		}
	}

	void Matrix::SubtractRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c)
	{
		if (row >= rows || Exceeds(c, m.columns, columns) || m.rows != v.size)
			throw BadSize();
		for (unsigned i = 0; i < m.columns; i++)
		{
			float s = 0.f;
			for (unsigned j = 0; j < m.rows; j++)
				s += v.values[j] * m.values[j * m.stride + i];
			values[row * stride + c + i] -= s;
		}
	}

	// Reads rows elements of v: a shorter vector would be read past its end.
	void Matrix::SetColumn(const Vector &v, unsigned c)
	{
		if (c >= columns || v.size < rows)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			values[i * stride + c] = v.values[i];
	}

	void Matrix::SetNegatedColumn(const Vector &v, unsigned c)
	{
		if (c >= columns || v.size < rows)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			values[i * stride + c] = -v.values[i];
	}

	void Matrix::SetColumnToCross(const Vector &a, const Vector &b, unsigned c)
	{
		if (c >= columns || rows < 3 || a.size < 3 || b.size < 3)
			throw BadSize();
		const float *p = a.values, *q = b.values;
		// The cross product a × b fills rows 0 to 2 and further rows keep their values. For a =
		// (1, 0, 0) and b = (0, 1, 0) the column becomes (0, 0, 1).
		values[c] = p[1] * q[2] - q[1] * p[2];
		values[stride + c] = p[2] * q[0] - q[2] * p[0];
		values[2 * stride + c] = p[0] * q[1] - q[0] * p[1];
	}

	namespace
	{
		// Column i of out, rows 0 to 2, combined with v × (column i of m).
		template <typename Op>
		void CrossColumns(Matrix &out, const Vector &v, const Matrix &m, Op op)
		{
			if (v.size < 3 || out.rows < 3 || m.rows < 3 || m.columns < out.columns)
				throw Matrix::BadSize();
			const float *p = v.values;
			for (unsigned i = 0; i < out.columns; i++)
			{
				// The column is copied before any of it is written, so out and m may be the same
				// matrix.
				const float q[3] = {m.values[i], m.values[m.stride + i], m.values[2 * m.stride + i]};
				op(out.values[i], p[1] * q[2] - q[1] * p[2]);
				op(out.values[out.stride + i], p[2] * q[0] - q[2] * p[0]);
				op(out.values[2 * out.stride + i], p[0] * q[1] - q[0] * p[1]);
			}
		}
	}

	void Matrix::SetCrossColumns(const Vector &v, const Matrix &m)
	{
		CrossColumns(*this, v, m, [](float &t, float x) { t = x; });
	}

	void Matrix::AddCrossColumns(const Vector &v, const Matrix &m)
	{
		CrossColumns(*this, v, m, [](float &t, float x) { t += x; });
	}

	void Matrix::SubtractCrossColumns(const Vector &v, const Matrix &m)
	{
		CrossColumns(*this, v, m, [](float &t, float x) { t -= x; });
	}

	void Matrix::CopyRow(unsigned a, const Matrix &m, unsigned b)
	{
		if (a >= rows || b >= m.rows || columns < m.columns)
			throw BadSize();
		std::memmove(values + a * stride, m.values + b * m.stride, m.columns * sizeof(float));
	}

	void Matrix::CopySymmetricRow(unsigned a, const Matrix &m, unsigned b)
	{
		if (a >= rows || b >= m.rows || columns < m.columns)
			throw BadSize();
		// Reads m as a symmetric matrix whose lower triangle holds the data. For b = 1 in a 3x3
		// matrix the elements read are (1, 0), (1, 1) and (2, 1).
		for (unsigned i = 0; i < m.rows; i++)
			(*this)(a, i) = i <= b ? m(b, i) : m(i, b);
	}

	void Matrix::CopyRowToSymmetric(unsigned a, unsigned b)
	{
		if (a >= rows || b >= rows)
			throw BadSize();
		// Makes index a a duplicate of index b, writing only on or below the diagonal. With a = 2
		// and b = 0 in a 3x3 matrix, (2, 0) and (2, 1) take (0, 0) and (0, 1). (2, 2) first takes
		// (0, 2) and is then replaced by (0, 0) after the loop. Row b is read in full, so its part
		// right of the diagonal must be filled in too.
		for (unsigned i = 0; i < rows; i++)
		{
			if (i <= a)
				(*this)(a, i) = (*this)(b, i);
			else
				(*this)(i, a) = (*this)(b, i);
		}
		(*this)(a, a) = (*this)(b, b);
	}

	void Matrix::CopyColumn(unsigned a, const Matrix &m, unsigned b)
	{
		if (a >= columns || b >= m.columns || rows < m.rows)
			throw BadSize();
		for (unsigned i = 0; i < m.rows; i++)
			values[i * stride + a] = m.values[i * m.stride + b];
	}

	void Matrix::CopyRowToColumn(unsigned a, const Matrix &m, unsigned b)
	{
		CopyRowToColumn(a, 0, m, b);
	}

	// From row start to the end of the target column.
	void Matrix::CopyRowToColumn(unsigned a, unsigned start, const Matrix &m, unsigned b)
	{
		// A start past the end would copy nothing, so the test turns a silent no-op into an error;
		// start equal to rows is allowed. Row b of m must supply rows - start elements.
		if (start > rows)
			throw BadSize();
		for (unsigned i = 0; start + i < rows; i++)
			(*this)(start + i, a) = m(b, i);
	}

	// From column start to the end of the target row.
	void Matrix::CopyRowAt(unsigned a, unsigned start, const Matrix &m, unsigned b)
	{
		if (start > columns)
			throw BadSize();
		for (unsigned i = 0; start + i < columns; i++)
			(*this)(a, start + i) = m(b, i);
	}

	void Matrix::CopyColumnToRow(unsigned a, const Matrix &m, unsigned b)
	{
		if (m.columns != rows)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			(*this)(a, i) = m(i, b);
	}

	void Matrix::AddRow(unsigned a, const Matrix &m, unsigned b)
	{
		// The length is this matrix's column count and nothing is checked here: m needs at least
		// as many columns, and both row indices must be valid.
		for (unsigned i = 0; i < columns; i++)
			(*this)(a, i) += m(b, i);
	}

	void Matrix::AddScaledRow(unsigned a, float x, const Matrix &m, unsigned b)
	{
		for (unsigned i = 0; i < columns; i++)
			(*this)(a, i) += x * m(b, i);
	}

	void Matrix::AddScaledColumn(unsigned a, float x, const Matrix &m, unsigned b)
	{
		for (unsigned i = 0; i < rows; i++)
			(*this)(i, a) += x * m(i, b);
	}

	void Matrix::InsertRow(unsigned a)
	{
		if (a > rows)
			throw BadSize();
		ResizeKeepContents(rows + 1, columns);
		// Shifts from the bottom up so that each row is copied before it is overwritten. With 3
		// rows and a = 1, row 2 goes to 3 and row 1 to 2. Row 1 keeps its old values as a
		// duplicate until the caller fills it.
		for (unsigned i = rows - 1; i > a; i--)
			std::memcpy(values + i * stride, values + (i - 1) * stride, columns * sizeof(float));
	}

	void Matrix::InsertColumn(unsigned a)
	{
		if (a > columns)
			throw BadSize();
		ResizeKeepContents(rows, columns + 1);
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = columns - 1; j > a; j--)
				values[i * stride + j] = values[i * stride + j - 1];
	}

	void Matrix::RemoveRow(unsigned a)
	{
		if (a >= rows)
			throw BadSize();
		// Closes the gap from the top down, again reading each row before it is overwritten.
		// Shrinking afterwards keeps the stride, so the remaining rows stay in place; shrinking
		// first would cut off the last row before it had moved.
		for (unsigned i = a; i + 1 < rows; i++)
			std::memcpy(values + i * stride, values + (i + 1) * stride, columns * sizeof(float));
		ResizeKeepContents(rows - 1, columns);
	}

	void Matrix::RemoveColumn(unsigned a)
	{
		if (a >= columns)
			throw BadSize();
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = a; j + 1 < columns; j++)
				values[i * stride + j] = values[i * stride + j + 1];
		ResizeKeepContents(rows, columns - 1);
	}

	// ---- Products ----

	void Matrix::Product(const Matrix &a, const Matrix &b)
	{
		// b may have more columns than the target, and only the first ones are used; the other
		// sizes must match exactly.
		if (b.rows != a.columns || a.rows != rows || b.columns < columns)
			throw BadSize();
		if (rows == 0 || columns == 0)
			return;
		if (a.columns == 0)
		{
			// A sum over no terms is zero, so the target is cleared instead of keeping its old
			// values.
			ZeroStorage();
			return;
		}
		if (this == &a || this == &b)
		{
			// Writing the result would overwrite an operand while it is read.
			Matrix result(rows, columns);
			// The scratch matrix is neither a nor b, so this nested call goes straight to the
			// loops and cannot nest again.
			result.Product(a, b);
			CopyTopLeft(result);
			return;
		}
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] = Dot(a.values + i * a.stride, b.values + j, b.stride, a.columns);
	}

	void Matrix::Product(const Matrix &a, const Matrix &b, unsigned m, unsigned k, unsigned n)
	{
		// Works on the top-left m by k part of a and k by n part of b, leaving the target outside
		// m by n alone. There is no scratch copy here, so the target must not be an operand.
		if (m > rows || n > columns || m > a.rows || k > a.columns || k > b.rows || n > b.columns)
			throw BadSize();
		if (k == 0)
		{
			for (unsigned i = 0; i < m; i++)
				for (unsigned j = 0; j < n; j++)
					values[i * stride + j] = 0.f;
			return;
		}
		for (unsigned i = 0; i < m; i++)
			for (unsigned j = 0; j < n; j++)
				values[i * stride + j] = Dot(a.values + i * a.stride, b.values + j, b.stride, k);
	}

	Matrix operator*(const Matrix &a, const Matrix &b)
	{
		if (b.rows != a.columns)
			throw Matrix::BadSize();
		Matrix r(a.rows, b.columns);
		r.Product(a, b);
		return r;
	}

	void Matrix::TransposeProduct(const Matrix &a, const Matrix &b)
	{
		if (a.rows != b.rows || a.columns != rows || b.columns != columns)
			throw BadSize();
		if (a.rows == 0)
		{
			ZeroStorage();
			return;
		}
		// Element (i, j) is column i of a times column j of b, so a is never transposed in memory.
		// The target must be a different matrix from both.
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] = Dot2(a.values + i, a.stride, b.values + j, b.stride, a.rows);
	}

	void Matrix::SubtractTransposeProduct(const Matrix &a, const Matrix &b)
	{
		if (a.rows != b.rows || a.columns != rows || b.columns != columns)
			throw BadSize();
		if (a.rows == 0)
			return;
		for (unsigned i = 0; i < rows; i++)
			for (unsigned j = 0; j < columns; j++)
				values[i * stride + j] -= Dot2(a.values + i, a.stride, b.values + j, b.stride, a.rows);
	}

	void Matrix::ProductTranspose(const Matrix &a, const Matrix &b)
	{
		if (rows < a.rows || columns < b.rows || b.columns < a.columns)
			throw BadSize();
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.rows; j++)
			{
				float s = 0.f;
				// Row i of a against row j of b, which gives a times the transpose of b with both
				// operands read along consecutive floats.
				for (unsigned k = 0; k < a.columns; k++)
					s += a.values[i * a.stride + k] * b.values[j * b.stride + k];
				values[i * stride + j] = s;
			}
	}

	void Matrix::AddProduct(const Matrix &a, const Matrix &b)
	{
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.columns; j++)
			{
				// The reference accumulates straight into the target, so its old value is part of
				// the sum and the target must not be a or b. Sizes are the caller's responsibility
				// here.
				float &t = (*this)(i, j);
				for (unsigned k = 0; k < a.columns; k++)
					t += a(i, k) * b(k, j);
			}
	}

	void Matrix::SubtractProduct(const Matrix &a, const Matrix &b)
	{
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.columns; j++)
			{
				float &t = (*this)(i, j);
				for (unsigned k = 0; k < a.columns; k++)
					t -= a(i, k) * b(k, j);
			}
	}

	void Matrix::SetNegatedProduct(const Matrix &a, const Matrix &b)
	{
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.columns; j++)
			{
				float &t = (*this)(i, j);
				// Starting from zero and subtracting gives the negated product without a second
				// pass.
				t = 0.f;
				for (unsigned k = 0; k < a.columns; k++)
					t -= a(i, k) * b(k, j);
			}
	}

	void Matrix::DiagonalProductTranspose(const Matrix &a, const Matrix &b)
	{
		// Only the diagonal of a is read, so each element takes one multiplication; any
		// off-diagonal values in a are ignored.
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.rows; j++)
				(*this)(i, j) = a(i, i) * b(j, i);
	}

	void Matrix::DiagonalProductTransposeAt(const Matrix &a, const Matrix &b, unsigned o)
	{
		// Treats a as a diagonal block placed at (o, o) of a larger matrix. With o = 3, a(0, 0) *
		// b(j, 3) goes to (3, j), and rows before o are untouched.
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.rows; j++)
				(*this)(o + i, j) = a(i, i) * b(j, o + i);
	}

	void Matrix::ProductTransposeRowsAt(const Matrix &a, const Matrix &b, unsigned o)
	{
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.rows; j++)
			{
				float &t = (*this)(o + i, j);
				t = 0.f;
				// Uses b's columns from o on, a.columns of them, and writes rows from o on, so a
				// again acts as a block at (o, o), this time a full one.
				for (unsigned k = 0; k < a.columns; k++)
					t += a(i, k) * b(j, o + k);
			}
	}

	void Matrix::ProductTransposeColumnsAt(const Matrix &a, const Matrix &b, unsigned o)
	{
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; j < b.rows; j++)
			{
				// The same sums as ProductTransposeRowsAt, stored with row and column exchanged.
				float &t = (*this)(j, o + i);
				t = 0.f;
				for (unsigned k = 0; k < a.columns; k++)
					t += a(i, k) * b(j, o + k);
			}
	}

	// Over B's columns from o to its last.
	void Matrix::ProductColumnsAt(const Matrix &a, const Matrix &b, unsigned o)
	{
		if (o > b.columns)
			throw BadSize();
		for (unsigned i = 0; i < a.rows; i++)
			for (unsigned j = 0; o + j < b.columns; j++)
			{
				// Source and target columns share the index o + j, so target columns before o keep
				// their values.
				float &t = (*this)(i, o + j);
				t = 0.f;
				for (unsigned k = 0; k < a.columns; k++)
					t += a(i, k) * b(k, o + j);
			}
	}

	Vector Matrix::operator*(const Vector &v) const
	{
		if (v.size != columns)
			throw BadSize();
		// v is taken as a column and the result is a new vector with one element per row, so
		// assigning it back to v cannot disturb the sums.
		Vector r(rows);
		for (unsigned i = 0; i < rows; i++)
		{
			float s = 0.f;
			for (unsigned j = 0; j < columns; j++)
				s += values[i * stride + j] * v.values[j];
			r.values[i] = s;
		}
		return r;
	}
}
