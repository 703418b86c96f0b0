#pragma once
// Run-time sized dense matrix of floats. Rows are padded to a multiple of four
// floats (the stride) on 16-byte aligned storage, so every row starts on a
// 16-byte boundary; whole padding rows fill the last group of four rows.
// Element (i, j) is values[i·stride + j].
#include <cstdint>

namespace vanto::math
{
	class Matrix4x4;
	class Vector;
	class Vector3;

	class Matrix
	{
	public:
		// Thrown by value for every size or index error.
		class BadSize
		{
		};
		// PivotRow's answer when a column has no non-zero pivot.
		static constexpr unsigned NoPivot = ~0u;

		float *values = nullptr;
		uint32_t capacity = 0;
		uint32_t stride = 0;
		uint32_t rows = 0;
		uint32_t columns = 0;
		float *block = nullptr;

		Matrix() = default;
		Matrix(unsigned rows, unsigned columns);
		Matrix(unsigned rows, unsigned columns, float value);
		Matrix(const Matrix &m);
		~Matrix();
		void Release();
		// Forgets the size, keeps the storage for a later resize.
		void ClearSize() { rows = columns = 0; }

		// Four resize policies; see the implementation for what each keeps.
		void Resize(unsigned r, unsigned c);
		void ResizeInPlace(unsigned r, unsigned c);
		void ResizeKeepContents(unsigned r, unsigned c);
		void ResizeClearPadding(unsigned r, unsigned c);
		void ClearPadding();
		bool HasNonZeroPadding() const;
		void ZeroStorage();
		void ZeroSquare(unsigned n);
		void Identity();
		void Unit(unsigned n);
		friend void Swap(Matrix &a, Matrix &b);

		float &operator()(unsigned row, unsigned column)
		{
			if (row >= rows || column >= columns)
				throw BadSize();
			return values[row * stride + column];
		}
		float operator()(unsigned row, unsigned column) const
		{
			if (row >= rows || column >= columns)
				throw BadSize();
			return values[row * stride + column];
		}
		float *ElementPointer(unsigned row, unsigned column);
		const float *ElementPointer(unsigned row, unsigned column) const;
		void SwapRows(unsigned a, unsigned b);
		float RowDot(unsigned a, unsigned b) const;
		float RowDot(unsigned a, const Matrix &m, unsigned b) const;
		bool ContainsNan() const;
		float AbsoluteSum() const;

		Matrix &operator=(const Matrix &m);
		// A row-major array of rows × columns floats.
		Matrix &operator=(const float *a);
		Matrix &operator+=(const Matrix &m);
		Matrix &operator-=(const Matrix &m);
		Matrix &operator*=(float x);
		Matrix &operator/=(float x);
		void AddScaled(float x, const Matrix &m);
		void SubtractScaled(float x, const Matrix &m);
		void SetScaled(float x, const Matrix &m);
		Matrix operator/(float x) const;
		void Transpose();
		// out must be at least columns × rows; it is not resized.
		void Transpose(Matrix &out) const;
		void SymmetriseFromUpper();
		void SymmetriseFromLower();
		void SymmetriseRow(unsigned a);
		void InvertDiagonal();
		// Product of the diagonal: the determinant of a triangular matrix.
		float DiagonalProduct() const;
		void OuterProduct(const Vector &v);

		void CopyTopLeft(const Matrix &m);
		void Insert(const Matrix &m, unsigned r, unsigned c);
		void InsertTranspose(const Matrix &m, unsigned r, unsigned c);
		void InsertTranspose(const Matrix4x4 &m, unsigned r, unsigned c);
		void Insert4x4(const float *a, unsigned r, unsigned c);
		void AddBlock(const Matrix &m, unsigned r, unsigned c);
		void CopyBlock(const Matrix &m, unsigned r, unsigned c, unsigned sr, unsigned sc, unsigned n, unsigned k);
		void SetBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k);
		void SetNegatedBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k);
		void SubtractBlock(const Matrix &m, unsigned r, unsigned c, unsigned n, unsigned k);
		Matrix SubMatrix(unsigned r, unsigned c, unsigned n, unsigned k) const;
		void InsertProduct(const Matrix &a, const Matrix &b, unsigned r, unsigned c);
		void AddRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c);
		void AddRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c, unsigned n);
		void SubtractRowProduct(const Vector &v, const Matrix &m, unsigned row, unsigned c);
		void SetColumn(const Vector &v, unsigned c);
		void SetNegatedColumn(const Vector &v, unsigned c);
		void SetColumnToCross(const Vector &a, const Vector &b, unsigned c);
		void SetCrossColumns(const Vector &v, const Matrix &m);
		void AddCrossColumns(const Vector &v, const Matrix &m);
		void SubtractCrossColumns(const Vector &v, const Matrix &m);
		void CopyRow(unsigned a, const Matrix &m, unsigned b);
		void CopySymmetricRow(unsigned a, const Matrix &m, unsigned b);
		void CopyRowToSymmetric(unsigned a, unsigned b);
		void CopyColumn(unsigned a, const Matrix &m, unsigned b);
		void CopyRowToColumn(unsigned a, const Matrix &m, unsigned b);
		void CopyRowToColumn(unsigned a, unsigned start, const Matrix &m, unsigned b);
		void CopyRowAt(unsigned a, unsigned start, const Matrix &m, unsigned b);
		void CopyColumnToRow(unsigned a, const Matrix &m, unsigned b);
		void AddRow(unsigned a, const Matrix &m, unsigned b);
		void AddScaledRow(unsigned a, float x, const Matrix &m, unsigned b);
		void AddScaledColumn(unsigned a, float x, const Matrix &m, unsigned b);
		// Row a and the rows below move down one; row a keeps its old values.
		void InsertRow(unsigned a);
		void InsertColumn(unsigned a);
		void RemoveRow(unsigned a);
		void RemoveColumn(unsigned a);

		// this = a·b over this matrix's size (not resized).
		void Product(const Matrix &a, const Matrix &b);
		// this(i, j) = sum over l < k of a(i, l)·b(l, j), for i < m, j < n.
		void Product(const Matrix &a, const Matrix &b, unsigned m, unsigned k, unsigned n);
		void TransposeProduct(const Matrix &a, const Matrix &b);
		void SubtractTransposeProduct(const Matrix &a, const Matrix &b);
		void ProductTranspose(const Matrix &a, const Matrix &b);
		void AddProduct(const Matrix &a, const Matrix &b);
		void SubtractProduct(const Matrix &a, const Matrix &b);
		void SetNegatedProduct(const Matrix &a, const Matrix &b);
		void DiagonalProductTranspose(const Matrix &a, const Matrix &b);
		void DiagonalProductTransposeAt(const Matrix &a, const Matrix &b, unsigned o);
		void ProductTransposeRowsAt(const Matrix &a, const Matrix &b, unsigned o);
		void ProductTransposeColumnsAt(const Matrix &a, const Matrix &b, unsigned o);
		void ProductColumnsAt(const Matrix &a, const Matrix &b, unsigned o);
		Vector operator*(const Vector &v) const;

		// Solvers and decompositions. They work on copies: this matrix is never changed.
		// Gauss-Jordan inverse into out (not resized; n × n). Throws BadSize for a
		// singular matrix.
		void Inverse(Matrix &out) const;
		// x with A·x = b; throws BadSize for a singular system.
		Vector Solve(const Vector &b) const;
		// The same, reporting a singular system by returning false (x then zero).
		bool Solve(const Vector &b, Vector &x) const;
		float Det() const;
		float DetNoPivot() const;
		float Det(unsigned n) const;
		float DetLU(unsigned n, Matrix &multipliers) const;
		// Lower-triangular L with A = L·Lᵀ; false unless every pivot is positive.
		bool Cholesky(Matrix &L) const;
		bool Cholesky(Matrix &L, unsigned start) const;
		float DetCholesky(unsigned n, Matrix &L) const;
		float DetFromCholesky(unsigned n, const Matrix &L) const;
		// Computes row n − 1 of L from the rows above it and returns the
		// determinant of the leading n × n block (det holds the one of the
		// (n − 1) block and receives the new one); 0 when the block is not
		// positive definite.
		float ExtendCholesky(float &det, unsigned n, Matrix &L) const;
		void InverseFromCholesky(Matrix &out, const Matrix &L) const;
		bool InverseSymmetric(Matrix &out) const;
		// Partial-pivot search in column c over rows c to n − 1, exchanging rows
		// when needed: 0 when row c stays, the row exchanged with, or NoPivot.
		unsigned PivotRow(unsigned c, unsigned n);

	private:
		void Allocate(unsigned floats);
		// Floats addressable from values.
		unsigned Storage() const;
		void RequireBlock(unsigned r, unsigned c, unsigned n, unsigned k) const;
		bool CholeskyFrom(Matrix &L, unsigned start) const;
	};

	Matrix operator*(float x, const Matrix &m);
	Matrix operator*(const Matrix &m, float x);
	Matrix operator*(const Matrix &a, const Matrix &b);
	void Swap(Matrix &a, Matrix &b);
	void Swap(Vector &a, Vector &b);

	// Between Vector3 and the dynamic types. The checks made here throw
	// Vector3::BadSize; checked element access of the dynamic types throws
	// their own exception.
	void SetRow(Matrix &m, const Vector3 &v, unsigned row);
	void SetColumn(Matrix &m, const Vector3 &v, unsigned column);
	void SetNegativeRow(Matrix &m, const Vector3 &v, unsigned row);
	void SetNegativeColumn(Matrix &m, const Vector3 &v, unsigned column);
	void AddToRow(Matrix &m, unsigned row, const Vector3 &v);
	void AddRowTo(Vector3 &v, const Matrix &m, unsigned row);
	void ExtractRow(const Matrix &m, Vector3 &v, unsigned row);
	float RowDot(const Matrix &m, unsigned row, const Vector3 &v);
	// v times the 3 × 3 matrix (column i dotted with v).
	void TransposeMultiply(Vector3 &out, const Matrix &m, const Vector3 &v);
	// Point transform with the translation in column 3; four columns, at most four rows.
	void Multiply4(Vector3 &out, const Matrix &m, const Vector3 &v);
	float DotProduct(const Vector3 &v, const Vector &w);
	void Add(Vector3 &out, const Vector &a, const Vector &b);
	void Subtract(Vector &out, const Vector3 &a, const Vector3 &b);
	void Subtract(Vector3 &out, const Vector3 &a, const Vector &b);
	void CrossProduct(Vector3 &out, const Vector &a, const Vector &b);
}
