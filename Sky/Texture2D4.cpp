/*
 * Stores a float4 grid and blends reads from it. Resize is where the block is allocated, and
 * capacity may exceed X * Y after the table shrinks. Unbordered lookups run through RowsAt, which
 * picks the two rows and their weight, and then BilinearInRows, which blends along x and between
 * the rows. Bordered lookups take the checked path through Cell instead.
 */
#include "Sky/Texture2D4.h"
#include "Base/Reports.h"
#include "Sky/Float4Operators.h"
#include "Sky/TextureAddressing.h"

#include <climits>
#include <cstring>
#include <utility>

namespace vanto::sky
{
	Texture2D4::Texture2D4(base::MemoryInterface *mi) : Float4Table(mi) {}

	Texture2D4::Texture2D4(const Texture2D4 &other) : Float4Table(other.memoryInterface)
	{
		*this = other;
	}

	void Texture2D4::Release()
	{
		FreeCells();
		X = Y = capacity = 0;
	}

	Texture2D4 &Texture2D4::operator=(const Texture2D4 &other)
	{
		if (this == &other)
			return *this;
		Resize(other.X, other.Y, other.wrap, other.useBorder, other.borderValue);
		if (values && X == other.X && Y == other.Y)
			memcpy(values, other.values, sizeof(float4) * size_t(X) * size_t(Y));
		return *this;
	}

	bool Texture2D4::Swap(Texture2D4 &other)
	{
		// Swapping across interfaces would leave each table holding memory that the other's
		// interface allocated.
		if (memoryInterface != other.memoryInterface)
			return false;
		std::swap(values, other.values);
		std::swap(borderValue, other.borderValue);
		std::swap(X, other.X);
		std::swap(Y, other.Y);
		std::swap(wrap, other.wrap);
		std::swap(useBorder, other.useBorder);
		std::swap(capacity, other.capacity);
		std::swap(reportedEmpty, other.reportedEmpty);
		return true;
	}

	float4 *Texture2D4::Resize(int x, int y, bool w, bool b, const float4 &border)
	{
		SetAddressing(w, b, border);
		// Dividing tests the product without overflowing it: at y = 65536, INT_MAX / y is 32767,
		// so x = 32768 is refused.
		if (x < 0 || y < 0 || (y > 0 && x > INT_MAX / y))
		{
			VANTO_WARN << "Texture2D4::Resize: bad size " << x << " x " << y << "; the table is left empty." << std::endl;
			Release();
			return values;
		}
		if (x == X && y == Y)
			return values;
		// Going from 8 x 4 to 4 x 4 keeps the 32 cells, so going back needs no allocation.
		if (capacity < x * y)
		{
			int newCapacity = x * y;
			// Freeing first also clears the sizes, so a failed allocation leaves a consistent
			// empty table.
			Release();
			if (!AllocateCells(size_t(newCapacity)))
			{
				VANTO_WARN << "Texture2D4::Resize: could not allocate " << x << " x " << y << " cells; the table is left empty." << std::endl;
				return values;
			}
			capacity = newCapacity;
		}
		X = x;
		Y = y;
		return values;
	}

	void Texture2D4::Zero()
	{
		// Clears cells beyond X * Y too, since a later Resize can bring them into use without
		// clearing them.
		if (values)
			memset(values, 0, sizeof(float4) * size_t(capacity));
	}

	const float4 &Texture2D4::Cell(int i, int j) const
	{
		if (!detail::InRange(i, X) || !detail::InRange(j, Y))
			return borderValue;
		return values[i + X * j];
	}

	float4 Texture2D4::Bilinear(float x, float y) const
	{
		if (X <= 0 || Y <= 0)
			return ReportEmpty("Texture2D4::Bilinear");
		// Wrapped or clamped addresses are always in range: the cells are
		// read directly, without Cell's checks (this is the sky model's hottest read).
		if (!useBorder)
			return BilinearInRows(RowsAt(y), x);
		detail::AxisSample a = detail::FloorIndex(x, X);
		detail::AxisSample b = detail::FloorIndex(y, Y);
		int i1 = detail::Address(a.i1, X, wrap, useBorder);
		int i2 = detail::Address(a.i2, X, wrap, useBorder);
		int j1 = detail::Address(b.i1, Y, wrap, useBorder);
		int j2 = detail::Address(b.i2, Y, wrap, useBorder);
		// a + (b - a) * t, the form this table has always blended with.
		auto lerp2 = [](const float4 &p, const float4 &q, float t) { return (q - p) * t + p; };
		float4 r = lerp2(Cell(i1, j1), Cell(i2, j1), a.weight);
		float4 s = lerp2(Cell(i1, j2), Cell(i2, j2), a.weight);
		return lerp2(r, s, b.weight);
	}

	Texture2D4::Rows Texture2D4::RowsAt(float y) const
	{
		// The null rows carry y along so that BilinearInRows can hand the read back to Bilinear.
		if (X <= 0 || Y <= 0 || useBorder)
			return {nullptr, nullptr, 0.0f, y};
		const detail::AxisSample b = detail::FloorIndex(y, Y);
		const int j1 = detail::Address(b.i1, Y, wrap, false), j2 = detail::Address(b.i2, Y, wrap, false);
		// The pointers refer to this table's own block, so they must be used before a Resize, Swap
		// or assignment replaces it.
		return {values + X * j1, values + X * j2, b.weight, y};
	}

	float4 Texture2D4::BilinearInRows(const Rows &rows, float x) const
	{
		// This cannot loop: Bilinear comes here only for a filled, unbordered table, and RowsAt
		// gives that one non-null rows.
		if (!rows.row1)
			return Bilinear(x, rows.y);
		const detail::AxisSample a = detail::FloorIndex(x, X);
		const int i1 = detail::Address(a.i1, X, wrap, false), i2 = detail::Address(a.i2, X, wrap, false);
		// In lanes, which stay in registers: a + (b - a) * t, the form this table has always blended with.
		auto lerp = [](FloatLanes p, FloatLanes q, float t) { return (q - p) * t + p; };
		const FloatLanes r = lerp(Lanes(rows.row1[i1]), Lanes(rows.row1[i2]), a.weight);
		const FloatLanes s = lerp(Lanes(rows.row2[i1]), Lanes(rows.row2[i2]), a.weight);
		return ToFloat4(lerp(r, s, rows.weight));
	}
}
