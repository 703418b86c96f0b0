#pragma once
// X by Y float4 cells (cell (x, y) at x + X*y) with wrap, clamp-to-edge or
// border addressing and a bilinear lookup at coordinates in [0, 1].
#include "Sky/Float4Table.h"

namespace vanto::sky
{
	class Texture2D4 : public Float4Table
	{
	public:
		explicit Texture2D4(base::MemoryInterface *memoryInterface = nullptr);
		Texture2D4(const Texture2D4 &other);
		Texture2D4 &operator=(const Texture2D4 &other);

		// Exchanges the cells and settings with other's without copying them;
		// false, with nothing exchanged, when the two use different memory interfaces.
		bool Swap(Texture2D4 &other);
		// The block only grows: a smaller table keeps it (and its content, read
		// with the new sizes); a larger one reallocates and loses the content.
		// Negative sizes, an overflowing product or a failed allocation are
		// reported and leave the table empty.
		float4 *Resize(int x, int y, bool wrap, bool useBorder, const float4 &borderValue);
		int GetWidth() const { return X; }
		int GetLength() const { return Y; }
		int GetCapacity() const { return capacity; }
		// Zeroes the whole block, capacity cells.
		void Zero();
		// An empty table is reported (once per table) and reads as zero.
		float4 Bilinear(float x, float y) const;
		// The two rows a bilinear read at y blends and the weight between
		// them, for reads along one row pair (row1 null: the table is empty
		// or bordered, and reads go through Bilinear at y).
		struct Rows
		{
			const float4 *row1, *row2;
			float weight, y;
		};
		Rows RowsAt(float y) const;
		// Bilinear(x, rows.y), the same to the bit.
		float4 BilinearInRows(const Rows &rows, float x) const;

	private:
		void Release();
		const float4 &Cell(int i, int j) const;

		int X = 0;
		int Y = 0;
		int capacity = 0;
	};
}
