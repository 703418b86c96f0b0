#pragma once
// X by Y float4 cells (cell (x, y) at x + X*y) with wrap, clamp-to-edge or
// border addressing and a bilinear lookup at coordinates in [0, 1].
#include "Base/MemoryInterface.h"
#include "Sky/Float4.h"

namespace vanto::sky
{
	class Texture2D4
	{
	public:
		explicit Texture2D4(base::MemoryInterface *memoryInterface = nullptr);
		Texture2D4(const Texture2D4 &other);
		~Texture2D4();
		Texture2D4 &operator=(const Texture2D4 &other);

		// Exchanges the cells and settings with other's without copying them;
		// false, with nothing exchanged, when the two use different memory interfaces.
		bool Swap(Texture2D4 &other);
		// Throws RuntimeError when cells are held and mi is a different interface.
		void SetMemoryInterface(base::MemoryInterface *mi);
		// The block only grows: a smaller table keeps it (and its content, read
		// with the new sizes); a larger one reallocates and loses the content.
		// Negative sizes, an overflowing product or a failed allocation are
		// reported and leave the table empty.
		float4 *Resize(int x, int y, bool wrap, bool useBorder, const float4 &borderValue);
		float4 *GetDataPointer() { return values; }
		const float4 *GetDataPointer() const { return values; }
		int GetWidth() const { return X; }
		int GetLength() const { return Y; }
		int GetCapacity() const { return capacity; }
		// Zeroes the whole block, capacity cells.
		void Zero();
		// An empty table is reported (once per table) and reads as zero.
		float4 Bilinear(float x, float y) const;

	private:
		void Release();
		const float4 &Cell(int i, int j) const;

		float4 *values = nullptr;
		float4 borderValue{0.0f, 0.0f, 0.0f, 0.0f};
		int X = 0;
		int Y = 0;
		bool wrap = false;
		bool useBorder = false;
		int capacity = 0;
		base::MemoryInterface *memoryInterface = nullptr;
		mutable bool reportedEmpty = false;
	};
}
