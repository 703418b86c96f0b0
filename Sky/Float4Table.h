#pragma once
// What the float4 lookup tables share: their block of cells, held through a
// host's MemoryInterface (malloc and free when there is none), their
// addressing, and the report of a lookup on an empty table.
#include "Base/MemoryInterface.h"
#include "Sky/Float4.h"

#include <cstddef>

namespace vanto::sky
{
	class Float4Table
	{
	public:
		// Throws RuntimeError when cells are held and mi is a different interface.
		void SetMemoryInterface(base::MemoryInterface *mi);
		float4 *GetDataPointer() { return values; }
		const float4 *GetDataPointer() const { return values; }

	protected:
		explicit Float4Table(base::MemoryInterface *mi) : memoryInterface(mi) {}
		// The tables copy their cells themselves.
		Float4Table(const Float4Table &) = delete;
		Float4Table &operator=(const Float4Table &) = delete;
		~Float4Table() { FreeCells(); }

		void SetAddressing(bool wrapCells, bool useBorderValue, const float4 &border);
		// A new block of n cells in place of the old one, whose content is
		// lost; null (unreported: the table reports it) when that fails.
		float4 *AllocateCells(size_t n);
		void FreeCells();
		// The zero an empty table reads as, reported once per table as the lookup's.
		float4 ReportEmpty(const char *lookup) const;

		float4 *values = nullptr;
		float4 borderValue{0.0f, 0.0f, 0.0f, 0.0f};
		bool wrap = false;
		bool useBorder = false;
		base::MemoryInterface *memoryInterface = nullptr;
		mutable bool reportedEmpty = false;
	};
}
