/*
 * Builds the scene graph's double-precision matrices and multiplies them. Both products run
 * through ProductOf and differ only in whether the second operand is read as b(k, j) or b(j, k).
 */
#include "Scene/Matrix4x4d.h"
#include "Math/SumOfTerms.h"

namespace vanto::scene
{
	Matrix4x4d Matrix4x4d::Identity()
	{
		Matrix4x4d r{};
		r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
		return r;
	}

	Matrix4x4d Matrix4x4d::Translation(double x, double y, double z)
	{
		return Matrix4x4d{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
	}

	Matrix4x4d Matrix4x4d::FromFloat(const float *values)
	{
		Matrix4x4d r{};
		for (int i = 0; i < 16; i++)
			r.m[i] = double(values[i]);
		return r;
	}

	namespace
	{
		// [i][j] = sum over k of a[i][k] * right(k, j), adding k = 0 to 3 in order.
		template <typename Right>
		Matrix4x4d ProductOf(const Matrix4x4d &a, Right right)
		{
			Matrix4x4d r;
			for (int i = 0; i < 4; i++)
				for (int j = 0; j < 4; j++)
					r(i, j) = math::SumOfTerms<double>(4, [&](int k) { return a(i, k) * right(k, j); });
			return r;
		}
	}

	Matrix4x4d ProductWithTransposed(const Matrix4x4d &a, const Matrix4x4d &b)
	{
		return ProductOf(a, [&](int k, int j) { return b(j, k); });
	}

	Matrix4x4d Multiply(const Matrix4x4d &a, const Matrix4x4d &b)
	{
		// For translations by 1 and 2 along x, element 12 is 1 * 1 + 1 * 2 = 3;
		// ProductWithTransposed gives 1 there.
		return ProductOf(a, [&](int k, int j) { return b(k, j); });
	}
}
