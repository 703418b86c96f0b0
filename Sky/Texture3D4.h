#pragma once
// X by Y by Z float4 cells (cell (x, y, z) at x + X*(y + Y*z)) with wrap,
// clamp-to-edge or border addressing, a trilinear lookup, and a content
// checksum that SetValue keeps current and every other write marks stale.
#include "Sky/Float4Table.h"

#include <cstdint>

namespace vanto::sky
{
	class Texture2D4;

	class Texture3D4 : public Float4Table
	{
	public:
		// texelCentred: lookups scale each coordinate by (N-1)/N so that 1 reads the last cell.
		explicit Texture3D4(base::MemoryInterface *memoryInterface = nullptr, bool texelCentred = false);
		Texture3D4(const Texture3D4 &other);
		// Takes the other's sizes, flags, border value, cells and checksum; not texelCentred.
		Texture3D4 &operator=(const Texture3D4 &other);

		// New sizes resample the old content into the new block; unchanged sizes
		// keep content and checksum and only adopt the flags and border value.
		// Negative sizes, an overflowing product or a failed allocation are
		// reported and leave the table empty.
		float4 *Resize(int x, int y, int z, bool wrap, bool useBorder, const float4 &borderValue);
		// The writable forms clear the checksum, since the caller may write.
		using Float4Table::GetDataPointer;
		float4 *GetDataPointer();
		// Reported and null for a layer outside [0, Z).
		float4 *GetSlicePointer(int z);
		const float4 *GetSlicePointer(int z) const;
		int GetWidth() const { return X; }
		int GetLength() const { return Y; }
		int GetDepth() const { return Z; }
		int GetNumValues() const { return numValues; }
		bool IsTexelCentred() const { return texelCentred; }
		void Zero();
		// A table with a zero size is reported (once per table) and reads as zero.
		float4 Trilinear(float x, float y, float z) const;
		// Out-of-range indices are reported and write nothing.
		void SetValue(int x, int y, int z, const float4 &v);
		uint32_t GetChecksum() const;
		uint32_t CalcChecksum() const;
		// Layer z becomes the bilinear lookup of t over the layer; other z do nothing.
		void FillSlice(int z, const Texture2D4 &t);

	private:
		void Release();

		int X = 0;
		int Y = 0;
		int Z = 0;
		int numValues = 0;
		mutable uint32_t checksum = 0;
		bool texelCentred = false;
	};
}
