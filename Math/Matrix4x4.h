#pragma once
// Fixed 4x4 single-precision matrix, stored row by row. Transforms treat a
// point as a row vector on the left (p' = p·M) with the translation in
// elements 12 to 14; FromAxisDirection and the axis rotations are the
// exceptions, written for column vectors, and callers rely on that.
#include "Math/Vector3.h"

namespace vanto::math
{
	class Matrix4x4
	{
	public:
		// Thrown by the checked element access.
		class OutOfRange
		{
		};

		float m[16];

		// Leaves the elements uninitialised.
		Matrix4x4() {}
		Matrix4x4(const Matrix4x4 &) = default;
		explicit Matrix4x4(const float *values);
		explicit Matrix4x4(const double *values);
		// Row by row: the first four arguments are row 0.
		Matrix4x4(float x11, float x12, float x13, float x14,
				  float x21, float x22, float x23, float x24,
				  float x31, float x32, float x33, float x34,
				  float x41, float x42, float x43, float x44);

		float &operator()(unsigned row, unsigned column);
		float operator()(unsigned row, unsigned column) const;
		float *operator[](int row);
		const float *operator[](int row) const;
		float *RowPointer(int row) { return m + 4 * row; }
		const float *RowPointer(int row) const { return m + 4 * row; }
		operator float *() { return m; }
		operator const float *() const { return m; }

		Matrix4x4 &operator=(const Matrix4x4 &) = default;
		Matrix4x4 &operator=(const float *values);

		void Zero();
		void Identity();
		static Matrix4x4 IdentityMatrix();
		// x, y, z of the row (column); its fourth element is left alone.
		void InsertRow(int r, const Vector3 &v);
		void InsertColumn(int col, const Vector3 &v);

		Matrix4x4 &operator+=(const Matrix4x4 &b);
		Matrix4x4 &operator-=(const Matrix4x4 &b);
		Matrix4x4 &operator*=(float f);
		Matrix4x4 &operator/=(float f);
		void AddScaled(float s, const Matrix4x4 &b);
		void ScaleRows(const float *s);
		void ScaleColumns(const float *s);
		// Exchanges the y and z axes on both sides.
		void SwapYAndZ();
		Matrix4x4 &ReflectY();

		void Transpose(Matrix4x4 &out) const;
		void Transpose();

		// General inverse. Returns false, with a warning and a zero output,
		// when the matrix is singular.
		bool Inverse(Matrix4x4 &out) const;
		// Inverse of a rigid transform: orthonormal rows 0-2, translation in row 3.
		void SimpleInverse(Matrix4x4 &out) const;
		// Inverse of a symmetric positive-definite matrix; false (out untouched)
		// when the matrix is not positive definite.
		bool InverseSymmetric(Matrix4x4 &out) const;

		static Matrix4x4 Translation(float x, float y, float z);
		static Matrix4x4 Translation(Vector3 t);
		static Matrix4x4 RotationX(float a);
		static Matrix4x4 RotationY(float a);
		static Matrix4x4 RotationZ(float a);
		// Rows x = a x b, y = b x x, z = x x y (not normalised).
		static Matrix4x4 FromTwoVectors(Vector3 a, Vector3 b);
		// Column-vector frame: principal axis along direction (sheared to a unit
		// component on that axis), the others from up, scaled per axis, with the
		// translation in column 3.
		static Matrix4x4 FromAxisDirection(int axis, Vector3 direction, Vector3 up, Vector3 translation, Vector3 scale);
	};
	static_assert(sizeof(Matrix4x4) == 64, "Matrix4x4 is shared as sixteen floats");

	void AddScaled(Matrix4x4 &target, float s, const Matrix4x4 &b);
	void ScaledCopy(Matrix4x4 &out, float s, const Matrix4x4 &b);

	// Products. Multiply4x4 may write over an operand; the others need an
	// output that differs from every operand.
	void Multiply4x4(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b);
	// out −= a·b
	void SubtractProduct(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b);
	// Upper-left 3x3 blocks only; row 3 and column 3 of out untouched.
	void Multiply3x3(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b);
	// a times the transpose of b, using columns 0-2 of both, all sixteen outputs.
	void MultiplyByTranspose3(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b);
	// (m·s)ᵀ over the 3x3 block.
	void TransposeProduct3x3(Matrix4x4 &out, const Matrix4x4 &s, const Matrix4x4 &m);
	// sᵀ·m over the 3x3 block.
	void TransposeMultiply3x3(Matrix4x4 &out, const Matrix4x4 &s, const Matrix4x4 &m);
	// Three floats: the row vector v times the 3x3 block.
	void TransposeMultiply3(float *out, const Matrix4x4 &m, const float *v);
}
