/*
 * Works on one flat array of sixteen floats, with element (row, column) at 4 * row + column. The
 * three inverses trade generality for work: Inverse divides the adjugate by the determinant,
 * SimpleInverse relies on a rigid transform, and InverseSymmetric factors the matrix as L·Lᵀ. Most
 * products go through SetSums, which writes straight into the output and leaves elements outside
 * the requested block alone, so the caller must have set those. Multiply4x4 and the inverses build
 * a local result when the output is also an input.
 */
#include "Math/Matrix4x4.h"
#include "Base/Reports.h"
#include "Math/SumOfTerms.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace vanto::math
{
	Matrix4x4::Matrix4x4(const float *values)
	{
		std::memcpy(m, values, sizeof(m));
	}

	Matrix4x4::Matrix4x4(const double *values)
	{
		for (int i = 0; i < 16; i++)
			m[i] = float(values[i]);
	}

	Matrix4x4::Matrix4x4(float x11, float x12, float x13, float x14,
						 float x21, float x22, float x23, float x24,
						 float x31, float x32, float x33, float x34,
						 float x41, float x42, float x43, float x44)
		: m{x11, x12, x13, x14, x21, x22, x23, x24, x31, x32, x33, x34, x41, x42, x43, x44}
	{
	}

	float &Matrix4x4::operator()(unsigned row, unsigned column)
	{
		// The indices are unsigned, so a negative argument arrives as a huge value and fails the
		// same test: -1 becomes 4294967295.
		if (row >= 4 || column >= 4)
			throw OutOfRange();
		return m[4 * row + column];
	}

	float Matrix4x4::operator()(unsigned row, unsigned column) const
	{
		if (row >= 4 || column >= 4)
			throw OutOfRange();
		return m[4 * row + column];
	}

	float *Matrix4x4::operator[](int row)
	{
		// Apart from this assertion there is no bounds test here, unlike operator(), and the
		// column applied to the returned pointer is not checked at all.
		VANTO_ASSERT(row>=0&&row<4);
		return m + 4 * row;
	}

	const float *Matrix4x4::operator[](int row) const
	{
		VANTO_ASSERT(row>=0&&row<4);
		return m + 4 * row;
	}

	Matrix4x4 &Matrix4x4::operator=(const float *values)
	{
		// The source may be this matrix's own storage, as RowPointer(0) hands it out, so the copy
		// has to allow overlap. Sixteen floats must be readable.
		std::memmove(m, values, sizeof(m));
		return *this;
	}

	void Matrix4x4::Zero()
	{
		for (float &e : m)
			e = 0.f;
	}

	void Matrix4x4::Identity()
	{
		Zero();
		m[0] = m[5] = m[10] = m[15] = 1.f;
	}

	Matrix4x4 Matrix4x4::IdentityMatrix()
	{
		Matrix4x4 r;
		r.Identity();
		return r;
	}

	void Matrix4x4::InsertRow(int r, const Vector3 &v)
	{
		VANTO_ASSERT(r>=0&&r<4);
		// A bad row would write outside the matrix: skip it after reporting.
		if (r < 0 || r >= 4)
			return;
		m[4 * r] = v.x;
		m[4 * r + 1] = v.y;
		m[4 * r + 2] = v.z;
	}

	void Matrix4x4::InsertColumn(int col, const Vector3 &v)
	{
		VANTO_ASSERT(col>=0&&col<4);
		if (col < 0 || col >= 4)
			return;
		// Going down a column means steps of 4: column 3 fills elements 3, 7 and 11.
		m[col] = v.x;
		m[4 + col] = v.y;
		m[8 + col] = v.z;
	}

	Matrix4x4 &Matrix4x4::operator+=(const Matrix4x4 &b)
	{
		for (int i = 0; i < 16; i++)
			m[i] += b.m[i];
		return *this;
	}

	Matrix4x4 &Matrix4x4::operator-=(const Matrix4x4 &b)
	{
		for (int i = 0; i < 16; i++)
			m[i] -= b.m[i];
		return *this;
	}

	Matrix4x4 &Matrix4x4::operator*=(float f)
	{
		for (float &e : m)
			e *= f;
		return *this;
	}

	Matrix4x4 &Matrix4x4::operator/=(float f)
	{
		for (float &e : m)
			e /= f;
		return *this;
	}

	void Matrix4x4::AddScaled(float s, const Matrix4x4 &b)
	{
		// Each element depends on its own position alone, so b may be this matrix; the result is
		// then (1 + s) times the old one.
		for (int i = 0; i < 16; i++)
			m[i] += s * b.m[i];
	}

	void AddScaled(Matrix4x4 &target, float s, const Matrix4x4 &b)
	{
		target.AddScaled(s, b);
	}

	void ScaledCopy(Matrix4x4 &out, float s, const Matrix4x4 &b)
	{
		for (int i = 0; i < 16; i++)
			out.m[i] = s * b.m[i];
	}

	// Equals diag(s)·M, while ScaleColumns gives M·diag(s). Both read four factors, so the fourth
	// must be 1 to keep the last row or column.
	void Matrix4x4::ScaleRows(const float *s)
	{
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
				m[4 * i + j] *= s[i];
	}

	void Matrix4x4::ScaleColumns(const float *s)
	{
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
				m[4 * i + j] *= s[j];
	}

	// The six pairs are disjoint, so their order is free. A translation (x, y, z) in row 3 becomes
	// (x, z, y).
	void Matrix4x4::SwapYAndZ()
	{
		std::swap(m[4], m[8]);	 // (1,0) (2,0)
		std::swap(m[1], m[2]);	 // (0,1) (0,2)
		std::swap(m[7], m[11]);	 // (1,3) (2,3)
		std::swap(m[13], m[14]); // (3,1) (3,2)
		std::swap(m[6], m[9]);	 // (1,2) (2,1)
		std::swap(m[5], m[10]);	 // (1,1) (2,2)
	}

	Matrix4x4 &Matrix4x4::ReflectY()
	{
		// These are the elements with exactly one index equal to 1. Element 5, at (1,1), would be
		// negated twice and so keeps its sign.
		for (int i : {1, 4, 6, 7, 9, 13})
			m[i] = -m[i];
		return *this;
	}

	void Matrix4x4::Transpose(Matrix4x4 &out) const
	{
		// The in-place overload copies the matrix and calls back here with two distinct objects,
		// so this branch is not entered again.
		if (&out == this)
		{
			out = Matrix4x4(*this);
			out.Transpose();
			return;
		}
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
				out.m[4 * i + j] = m[4 * j + i];
	}

	void Matrix4x4::Transpose()
	{
		Matrix4x4 copy(*this);
		copy.Transpose(*this);
	}

	namespace
	{
		// Determinant of the 3x3 minor of a without row r and column c:
		// six triple products.
		float Minor(const float *a, int r, int c)
		{
			// Lists the three indices that remain: r = 1 gives rows {0, 2, 3}.
			int rows[3], cols[3];
			for (int i = 0, n = 0; i < 4; i++)
				if (i != r)
					rows[n++] = i;
			for (int j = 0, n = 0; j < 4; j++)
				if (j != c)
					cols[n++] = j;
			auto e = [&](int i, int j) { return a[4 * rows[i] + cols[j]]; };
			return e(0, 0) * e(1, 1) * e(2, 2) + e(0, 1) * e(1, 2) * e(2, 0) + e(0, 2) * e(1, 0) * e(2, 1) -
				   e(0, 2) * e(1, 1) * e(2, 0) - e(0, 0) * e(1, 2) * e(2, 1) - e(0, 1) * e(1, 0) * e(2, 2);
		}
	}

	bool Matrix4x4::Inverse(Matrix4x4 &out) const
	{
		// Inverting in place would read elements already overwritten.
		if (&out == this)
		{
			Matrix4x4 result;
			bool ok = Inverse(result);
			out = result;
			return ok;
		}
		// Adjugate: out(i, j) is the cofactor of element (j, i).
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
			{
				float minor = Minor(m, j, i);
				out.m[4 * i + j] = ((i + j) & 1) ? -minor : minor;
			}
		// Expansion along row 0: elements 0, 4, 8 and 12 of out already hold the cofactors of that
		// row. This must come before out is scaled.
		float det = m[0] * out.m[0] + m[1] * out.m[4] + m[2] * out.m[8] + m[3] * out.m[12];
		if (det == 0.f)
		{
			VANTO_WARN << "Matrix has zero determinant - can't invert." << std::endl;
			// The bare adjugate looks like a usable transform; give nothing plausible back.
			out.Zero();
			return false;
		}
		float r = 1.f / det;
		out *= r;
		// An infinite or NaN determinant passes the zero test above but still returns false, so
		// test the result before using out.
		return std::isfinite(det);
	}

	void Matrix4x4::SimpleInverse(Matrix4x4 &out) const
	{
		if (&out == this)
		{
			Matrix4x4 result;
			SimpleInverse(result);
			out = result;
			return;
		}
		Transpose(out);
		// The transpose has moved the translation into column 3, where a rigid transform needs
		// zeros.
		out.m[3] = out.m[7] = out.m[11] = 0.f;
		const float *t = m + 12;
		for (int j = 0; j < 3; j++)
		{
			const float *row = m + 4 * j;
			// The new translation is -t times the transposed rotation, one dot product per row.
			// With rows (0,1,0), (-1,0,0), (0,0,1) and t = (5,0,0) it is (0,5,0).
			out.m[12 + j] = -(t[0] * row[0] + t[1] * row[1] + t[2] * row[2]);
		}
		out.m[15] = 1.f;
	}

	bool Matrix4x4::InverseSymmetric(Matrix4x4 &out) const
	{
		float l[4][4] = {};
		for (int i = 0; i < 4; i++)
			for (int j = i; j < 4; j++)
			{
				// Column i of the factor L is built from the lower triangle alone; the upper one
				// is never read, so asymmetry goes unnoticed.
				float sum = m[4 * j + i];
				for (int k = 0; k < i; k++)
					sum -= l[i][k] * l[j][k];
				if (j == i)
				{
					// A zero pivot would divide by zero below and still claim success.
					if (!(sum > 0.f))
						return false;
					l[i][i] = std::sqrt(sum);
				}
				else
					l[j][i] = sum / l[i][i];
			}
		Matrix4x4 r;
		r.Zero();
		for (int i = 0; i < 4; i++)
		{
			// Row i of the inverse solves L·y = e_i forwards, then Lᵀ·x = y backwards in the same
			// storage. The backward pass stops at column i because symmetry supplies the rest. For
			// a diagonal matrix with 4 at (i, i), L has 2, y is 0.5 and x is 0.25.
			float *ri = r.m + 4 * i;
			for (int j = 0; j < 4; j++)
			{
				float s = (i == j) ? 1.f : 0.f;
				for (int k = 0; k < j; k++)
					s -= l[j][k] * ri[k];
				ri[j] = s / l[j][j];
			}
			for (int j = 3; j >= i; j--)
			{
				float s = ri[j];
				for (int k = j + 1; k < 4; k++)
					s -= l[k][j] * ri[k];
				ri[j] = s / l[j][j];
			}
		}
		for (int i = 0; i < 4; i++)
			for (int j = i + 1; j < 4; j++)
				r.m[4 * j + i] = r.m[4 * i + j];
		// Writing out last lets it be this matrix and keeps it untouched on failure.
		out = r;
		return true;
	}

	Matrix4x4 Matrix4x4::Translation(float x, float y, float z)
	{
		return Matrix4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
	}

	Matrix4x4 Matrix4x4::Translation(Vector3 t)
	{
		return Translation(t.x, t.y, t.z);
	}

	// As M·p, a positive angle turns y towards z; with a row vector on the left the same matrix
	// turns the other way.
	Matrix4x4 Matrix4x4::RotationX(float a)
	{
		float c = std::cos(a), s = std::sin(a);
		return Matrix4x4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
	}

	Matrix4x4 Matrix4x4::RotationY(float a)
	{
		// The minus sign sits below the diagonal here because a positive angle turns z towards x.
		float c = std::cos(a), s = std::sin(a);
		return Matrix4x4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
	}

	Matrix4x4 Matrix4x4::RotationZ(float a)
	{
		float c = std::cos(a), s = std::sin(a);
		return Matrix4x4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	}

	Matrix4x4 Matrix4x4::FromTwoVectors(Vector3 a, Vector3 b)
	{
		// z comes out as b times the squared length of x, so it points along b. For a = (1,0,0)
		// and b = (0,2,0) the rows are (0,0,2), (4,0,0) and (0,8,0). Parallel inputs make all
		// three rows zero.
		Vector3 x = Cross(a, b);
		Vector3 y = Cross(b, x);
		Vector3 z = Cross(x, y);
		Matrix4x4 r = IdentityMatrix();
		r.InsertRow(0, x);
		r.InsertRow(1, y);
		r.InsertRow(2, z);
		return r;
	}

	Matrix4x4 Matrix4x4::FromAxisDirection(int axis, Vector3 d, Vector3 u, Vector3 t, Vector3 s)
	{
		const unsigned a = unsigned(axis);
		// The other two axes in cyclic order: axis 2 gives 0 and 1, axis 1 gives 2 and 0.
		const unsigned i1 = (a + 1) % 3, i2 = (a + 2) % 3;
		Vector3 e = Cross(u, Vector3(0, 0, 1));
		e.Normalise();
		// With axis 2, (1, 2, 4) becomes (0.25, 0.5, 1). The component along the axis must not be
		// zero.
		d /= std::fabs(d(a));
		Matrix4x4 r;
		r.Zero();
		// Row a is skipped, so it keeps zeros apart from its diagonal and translation. Planes
		// across the axis therefore stay across it, which makes the frame a shear and not a
		// rotation.
		for (unsigned row : {i1, i2})
		{
			r(row, i1) = e(row) * s(i1);
			r(row, i2) = u(row) * s(i2);
			r(row, a) = d(row) * s(a);
			r(row, 3) = t(row);
		}
		r(a, a) = s(a);
		r(a, 3) = t(a);
		r(3, 3) = 1.f;
		return r;
	}

	namespace
	{
		// Element (i, j) of out, for i below rows and j below columns, becomes the
		// sum of term(i, j, k) over k below count; the other elements are kept.
		template <class Term>
		void SetSums(Matrix4x4 &out, int rows, int columns, int count, Term term)
		{
			for (int i = 0; i < rows; i++)
				for (int j = 0; j < columns; j++)
					out.m[4 * i + j] = SumOfTerms<float>(count, [&](int k) { return term(i, j, k); });
		}
	}

	void Multiply4x4(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b)
	{
		// Sums are stored as they are made, so an operand used as output would be overwritten
		// while still needed.
		if (&out == &a || &out == &b)
		{
			Matrix4x4 result;
			Multiply4x4(result, a, b);
			out = result;
			return;
		}
		SetSums(out, 4, 4, 4, [&](int i, int j, int k) { return a.m[4 * i + k] * b.m[4 * k + j]; });
	}

	void SubtractProduct(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b)
	{
		// Subtracts term by term in out itself, so passing an operand as out would change later
		// terms.
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 4; j++)
				for (int k = 0; k < 4; k++)
					out.m[4 * i + j] -= a.m[4 * i + k] * b.m[4 * k + j];
	}

	void Multiply3x3(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b)
	{
		SetSums(out, 3, 3, 3, [&](int i, int j, int k) { return a.m[4 * i + k] * b.m[4 * k + j]; });
	}

	void MultiplyByTranspose3(Matrix4x4 &out, const Matrix4x4 &a, const Matrix4x4 &b)
	{
		SetSums(out, 4, 4, 3, [&](int i, int j, int k) { return a.m[4 * i + k] * b.m[4 * j + k]; });
	}

	void TransposeProduct3x3(Matrix4x4 &out, const Matrix4x4 &s, const Matrix4x4 &m)
	{
		// Element (j, i) of m·s is stored at (i, j), which saves a separate transpose.
		SetSums(out, 3, 3, 3, [&](int i, int j, int k) { return m.m[4 * j + k] * s.m[4 * k + i]; });
	}

	void TransposeMultiply3x3(Matrix4x4 &out, const Matrix4x4 &s, const Matrix4x4 &m)
	{
		SetSums(out, 3, 3, 3, [&](int i, int j, int k) { return s.m[4 * k + i] * m.m[4 * k + j]; });
	}

	void TransposeMultiply3(float *out, const Matrix4x4 &m, const float *v)
	{
		// The temporary lets out and v be the same array. Row 3 is not read, so a translation has
		// no effect.
		float r[3];
		for (int i = 0; i < 3; i++)
			r[i] = m.m[i] * v[0] + m.m[4 + i] * v[1] + m.m[8 + i] * v[2];
		out[0] = r[0];
		out[1] = r[1];
		out[2] = r[2];
	}
}
