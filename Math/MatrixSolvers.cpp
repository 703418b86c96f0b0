// Inverse, linear solve, determinants and Cholesky factorisation of the
// dynamic matrix. Each works on a copy; the matrix itself is never changed.
#include "Math/Matrix.h"
#include "Math/Vector.h"

#include <cmath>

namespace vanto::math
{
	namespace
	{
		struct Elimination
		{
			bool pivot = false;		 // partial pivoting; a singular block gives 0
			bool stopAtZero = false; // 0 as soon as the product of the pivots is 0
			Matrix *multipliers = nullptr; // receives f of row i at (k, i) when given
		};

		// The determinant of w's leading n x n block by Gaussian elimination
		// of w itself: at step k each row i below the pivot (k, k) loses
		// f = w(i, k) / w(k, k) times row k.
		float EliminationDet(Matrix &w, unsigned n, const Elimination &e)
		{
			float det = 1.f;
			for (unsigned k = 0; k < n; k++)
			{
				if (e.pivot)
				{
					const unsigned p = w.PivotRow(k, n);
					if (p == Matrix::NoPivot)
						return 0.f;
					if (p != 0)
						det = -det;
				}
				det *= w(k, k);
				if (e.stopAtZero && det == 0.f)
					return 0.f;
				for (unsigned i = k + 1; i < n; i++)
				{
					const float f = w(i, k) / w(k, k);
					if (e.multipliers)
						(*e.multipliers)(k, i) = f;
					for (unsigned j = k; j < n; j++)
						w(i, j) -= f * w(k, j);
				}
			}
			return det;
		}
	}

	unsigned Matrix::PivotRow(unsigned c, unsigned n)
	{
		if (c >= n || n > rows || c >= columns)
			throw BadSize();
		unsigned best = c;
		float largest = -1.f;
		for (unsigned i = c; i < n; i++)
		{
			float v = std::fabs((*this)(i, c));
			// Strictly larger: an equal magnitude further down keeps the upper row.
			if (v > largest && v != 0.f)
			{
				largest = v;
				best = i;
			}
		}
		if ((*this)(best, c) == 0.f)
			return NoPivot;
		if (best == c)
			return 0;
		SwapRows(best, c);
		return best;
	}

	void Matrix::Inverse(Matrix &out) const
	{
		if (rows != columns)
			throw BadSize();
		const unsigned n = rows;
		if (out.rows < n || out.columns < n)
			throw BadSize();
		out.Identity();
		Matrix w(*this);
		for (unsigned i = 0; i < n; i++)
		{
			unsigned p = w.PivotRow(i, n);
			// A singular column has no pivot: report it as a size error.
			if (p == NoPivot)
				throw BadSize();
			if (p != 0)
				out.SwapRows(i, p);
			const float d = w(i, i);
			for (unsigned k = 0; k < n; k++)
			{
				w(i, k) /= d;
				out(i, k) /= d;
			}
			for (unsigned j = 0; j < n; j++)
			{
				if (j == i)
					continue;
				const float f = w(j, i);
				for (unsigned k = 0; k < n; k++)
				{
					w(j, k) -= f * w(i, k);
					out(j, k) -= f * out(i, k);
				}
			}
		}
	}

	bool Matrix::Solve(const Vector &b, Vector &x) const
	{
		if (rows != columns || b.size != columns)
			throw BadSize();
		const unsigned n = rows;
		Matrix w(n, n + 1);
		for (unsigned i = 0; i < n; i++)
		{
			for (unsigned j = 0; j < n; j++)
				w(i, j) = (*this)(i, j);
			w(i, n) = b(i);
		}
		x.Resize(n);
		for (unsigned k = 0; k < n; k++)
		{
			if (w.PivotRow(k, n) == NoPivot)
			{
				x.Zero();
				return false;
			}
			// The sizes were checked above; the hot loops index the rows directly.
			float *rowK = w.values + k * w.stride;
			const float d = rowK[k];
			if (d != 1.f)
				for (unsigned j = k; j <= n; j++)
					rowK[j] /= d;
			for (unsigned i = k + 1; i < n; i++)
			{
				float *rowI = w.values + i * w.stride;
				const float g = rowI[k];
				if (g != 0.f)
					for (unsigned j = k; j <= n; j++)
						rowI[j] -= g * rowK[j];
			}
		}
		for (unsigned r = n; r-- > 0;)
		{
			x(r) = w(r, n);
			for (unsigned j = r + 1; j < n; j++)
				x(r) -= w(r, j) * x(j);
		}
		return true;
	}

	Vector Matrix::Solve(const Vector &b) const
	{
		Vector x;
		// A zero vector would look like an answer; a singular system is an error.
		if (!Solve(b, x))
			throw BadSize();
		return x;
	}

	float Matrix::Det() const
	{
		if (rows != columns || rows > 40)
			throw BadSize();
		return Det(rows);
	}

	float Matrix::Det(unsigned n) const
	{
		if (n > rows || n > columns)
			throw BadSize();
		if (n == 0)
			return 1.f;
		Matrix w = SubMatrix(0, 0, n, n);
		return EliminationDet(w, n, {.pivot = true});
	}

	float Matrix::DetNoPivot() const
	{
		if (rows != columns || rows > 100)
			throw BadSize();
		const unsigned n = rows;
		if (n == 0)
			return 1.f;
		Matrix w(*this);
		return EliminationDet(w, n, {});
	}

	float Matrix::DetLU(unsigned n, Matrix &multipliers) const
	{
		if (n > 100 || n > rows || n > columns || multipliers.rows < n || multipliers.columns < n)
			throw BadSize();
		if (n == 0)
			return 1.f;
		Matrix w = SubMatrix(0, 0, n, n);
		return EliminationDet(w, n, {.stopAtZero = true, .multipliers = &multipliers});
	}

	bool Matrix::CholeskyFrom(Matrix &L, unsigned start) const
	{
		const unsigned n = rows;
		for (unsigned i = start; i < n; i++)
			for (unsigned j = i; j < n; j++)
			{
				float s = (*this)(j, i);
				for (unsigned k = 0; k < i; k++)
					s -= L(i, k) * L(j, k);
				if (j == i)
				{
					// A zero pivot would divide by zero in every row below and
					// hand back a factor full of infinities as a success.
					if (!(s > 0.f))
						return false;
					L(i, i) = std::sqrt(s);
				}
				else
					L(j, i) = s / L(i, i);
			}
		return true;
	}

	bool Matrix::Cholesky(Matrix &L) const
	{
		if (columns < rows)
			throw BadSize();
		L.Resize(rows, rows);
		return CholeskyFrom(L, 0);
	}

	bool Matrix::Cholesky(Matrix &L, unsigned start) const
	{
		if (columns < rows)
			throw BadSize();
		if (L.rows != rows || L.columns != rows)
		{
			// Resuming needs the earlier columns of an existing factor.
			if (start != 0)
				throw BadSize();
			L.Resize(rows, rows);
		}
		return CholeskyFrom(L, start);
	}

	float Matrix::DetFromCholesky(unsigned n, const Matrix &L) const
	{
		float det = 1.f;
		for (unsigned i = 0; i < n; i++)
		{
			const float l = L(i, i);
			det *= l * l;
		}
		return det;
	}

	float Matrix::DetCholesky(unsigned n, Matrix &L) const
	{
		if (n != rows || columns < n)
			throw BadSize();
		if (!Cholesky(L))
			return 0.f;
		return DetFromCholesky(n, L);
	}

	float Matrix::ExtendCholesky(float &det, unsigned n, Matrix &L) const
	{
		if (n == 0 || n > rows || n > columns || L.rows < n || L.columns < n)
			throw BadSize();
		const unsigned last = n - 1;
		for (unsigned a = 0; a < n; a++)
		{
			float s = (*this)(last, a);
			for (unsigned k = 0; k < a; k++)
				s -= L(a, k) * L(last, k);
			if (a < last)
				L(last, a) = s / L(a, a);
			else
			{
				if (s <= 0.f)
					return 0.f;
				L(last, last) = std::sqrt(s);
			}
		}
		const float l = L(last, last);
		det = det * (l * l);
		return det;
	}

	void Matrix::InverseFromCholesky(Matrix &out, const Matrix &L) const
	{
		const unsigned n = rows;
		for (unsigned i = 0; i < n; i++)
		{
			for (unsigned j = 0; j < n; j++)
			{
				float s = (i == j) ? 1.f : 0.f;
				for (unsigned k = 0; k < j; k++)
					s -= L(j, k) * out(i, k);
				out(i, j) = s / L(j, j);
			}
			for (unsigned j = n; j-- > i;)
			{
				float s = out(i, j);
				for (unsigned k = j + 1; k < n; k++)
					s -= L(k, j) * out(i, k);
				out(i, j) = s / L(j, j);
			}
		}
		for (unsigned i = 0; i < n; i++)
			for (unsigned j = i + 1; j < n; j++)
				out(j, i) = out(i, j);
	}

	bool Matrix::InverseSymmetric(Matrix &out) const
	{
		Matrix L;
		L.ResizeInPlace(rows, rows);
		if (!Cholesky(L))
			return false;
		InverseFromCholesky(out, L);
		return true;
	}
}
