#pragma once
// Double-precision 4x4 matrix of the scene graph, stored row by row: element
// [r][c] is m[4r + c]. Placements treat a point as a row vector on the left
// (p' = p·M) with the translation in elements 12 to 14, as Matrix4x4 does.
namespace vanto::scene
{
	struct Matrix4x4d
	{
		double m[16];

		static Matrix4x4d Identity();
		// Each of the 16 floats converted, in order.
		static Matrix4x4d FromFloat(const float *values);
		// The identity moved by (x, y, z): elements 12 to 14.
		static Matrix4x4d Translation(double x, double y, double z);

		double &operator()(int row, int column) { return m[4 * row + column]; }
		double operator()(int row, int column) const { return m[4 * row + column]; }
		bool operator==(const Matrix4x4d &) const = default;
	};

	// [i][j] = sum over k of a[i][k] * b[j][k]: the second operand is used
	// transposed. Kept with this meaning for stored scene data and callers
	// that expect it; it is not the composition of two placements.
	Matrix4x4d ProductWithTransposed(const Matrix4x4d &a, const Matrix4x4d &b);

	// The ordinary product a·b: with row vectors, a placement a applied first,
	// then b. Each sum adds k = 0 to 3 in order, starting at 0.
	Matrix4x4d Multiply(const Matrix4x4d &a, const Matrix4x4d &b);
}
