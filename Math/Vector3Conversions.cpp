// Operations between Vector3 and the dynamic Matrix and Vector. Size checks
// made here throw Vector3::BadSize; the dynamic types' own checked access
// throws theirs.
#include "Math/Matrix.h"
#include "Math/Vector.h"
#include "Math/Vector3.h"

namespace vanto::math
{
	namespace
	{
		// The three elements of a row or column must exist before anything is written.
		void RequireRowOfThree(const Matrix &m, unsigned row)
		{
			// Extra columns are allowed and stay as they were; only the first three elements of
			// the row are written.
			if (row >= m.rows || m.columns < 3)
				throw Vector3::BadSize();
		}

		void RequireColumnOfThree(const Matrix &m, unsigned column)
		{
			if (column >= m.columns || m.rows < 3)
				throw Vector3::BadSize();
		}

		void RequireThree(const Vector &v)
		{
			if (v.size < 3)
				throw Vector3::BadSize();
		}
	}

	void SetRow(Matrix &m, const Vector3 &v, unsigned row)
	{
		RequireRowOfThree(m, row);
		// Rows lie stride floats apart, which need not equal columns, so the row's start is found
		// with stride. With a stride of 4, row 2 starts at float 8.
		float *r = m.values + row * m.stride;
		r[0] = v.x;
		r[1] = v.y;
		r[2] = v.z;
	}

	void SetColumn(Matrix &m, const Vector3 &v, unsigned column)
	{
		RequireColumnOfThree(m, column);
		// Going down a column steps by stride: with a stride of 4, column 1 is floats 1, 5 and 9.
		m.values[column] = v.x;
		m.values[m.stride + column] = v.y;
		m.values[2 * m.stride + column] = v.z;
	}

	void SetNegativeRow(Matrix &m, const Vector3 &v, unsigned row)
	{
		RequireRowOfThree(m, row);
		float *r = m.values + row * m.stride;
		r[0] = -v.x;
		r[1] = -v.y;
		r[2] = -v.z;
	}

	void SetNegativeColumn(Matrix &m, const Vector3 &v, unsigned column)
	{
		RequireColumnOfThree(m, column);
		m.values[column] = -v.x;
		m.values[m.stride + column] = -v.y;
		m.values[2 * m.stride + column] = -v.z;
	}

	void AddToRow(Matrix &m, unsigned row, const Vector3 &v)
	{
		// The count comes from the matrix, so with two columns only x and y are added and z is not
		// read.
		for (unsigned i = 0; i < m.columns; i++)
			m(row, i) += v(i);
	}

	void AddRowTo(Vector3 &v, const Matrix &m, unsigned row)
	{
		for (unsigned i = 0; i < m.columns; i++)
			v(i) += m(row, i);
	}

	void ExtractRow(const Matrix &m, Vector3 &v, unsigned row)
	{
		// A narrower matrix is accepted: with two columns x and y are replaced and z keeps its old
		// value.
		if (row >= m.rows || m.columns > 3)
			throw Vector3::BadSize();
		for (unsigned i = 0; i < m.columns; i++)
			v(i) = m(row, i);
	}

	float RowDot(const Matrix &m, unsigned row, const Vector3 &v)
	{
		if (row >= m.rows)
			throw Vector3::BadSize();
		float s = 0.f;
		for (unsigned i = 0; i < m.columns; i++)
			s += m(row, i) * v(i);
		return s;
	}

	void TransposeMultiply(Vector3 &out, const Matrix &m, const Vector3 &v)
	{
		if (m.rows != 3 || m.columns != 3)
			throw Vector3::BadSize();
		// Results are gathered in r before out is written, because out may be the same object as
		// v. Element i is column i of m dotted with v, and the fourth float of out is left alone.
		float r[3];
		for (unsigned i = 0; i < 3; i++)
			r[i] = m(0, i) * v.x + m(1, i) * v.y + m(2, i) * v.z;
		out.Define(r[0], r[1], r[2]);
	}

	// Treats v as a point whose fourth component is 1, so v.w is ignored and the last column is
	// added as it stands. A row (1, 0, 0, 5) with v.x = 2 gives 7.
	void Multiply4(Vector3 &out, const Matrix &m, const Vector3 &v)
	{
		if (m.columns != 4 || m.rows > 4)
			throw Vector3::BadSize();
		float r[4];
		for (unsigned i = 0; i < m.rows; i++)
			r[i] = m(i, 0) * v.x + m(i, 1) * v.y + m(i, 2) * v.z + m(i, 3);
		// The pointer starts at x and runs over all four floats, so a four-row matrix also writes
		// w, while a three-row one leaves it unchanged.
		float *o = out;
		for (unsigned i = 0; i < m.rows; i++)
			o[i] = r[i];
	}

	float DotProduct(const Vector3 &v, const Vector &w)
	{
		// A short vector gives 0 here instead of throwing BadSize.
		if (w.size < 3)
			return 0.f;
		return v.x * w.values[0] + v.y * w.values[1] + v.z * w.values[2];
	}

	void Add(Vector3 &out, const Vector &a, const Vector &b)
	{
		if (a.size != 3 || b.size != 3)
			throw Vector3::BadSize();
		out.Define(a.values[0] + b.values[0], a.values[1] + b.values[1], a.values[2] + b.values[2]);
	}

	void Subtract(Vector &out, const Vector3 &a, const Vector3 &b)
	{
		out(0) = a.x - b.x;
		out(1) = a.y - b.y;
		out(2) = a.z - b.z;
	}

	void Subtract(Vector3 &out, const Vector3 &a, const Vector &b)
	{
		RequireThree(b);
		out.Define(a.x - b.values[0], a.y - b.values[1], a.z - b.values[2]);
	}

	void CrossProduct(Vector3 &out, const Vector &a, const Vector &b)
	{
		// Both sizes are checked first, since the Vector3 constructor reads three floats from the
		// pointer without knowing its length.
		RequireThree(a);
		RequireThree(b);
		CrossProduct(out, Vector3(a.values), Vector3(b.values));
	}

	Vector3 &Vector3::operator+=(const Vector &v)
	{
		RequireThree(v);
		x += v.values[0];
		y += v.values[1];
		z += v.values[2];
		return *this;
	}
}
