/*
 * Holds one block of float4 cells per table and returns it through the interface it came from,
 * which is why that interface can't change while cells are held.
 */
#include "Sky/Float4Table.h"
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Sky/MemoryInterfaceArrays.h"

namespace vanto::sky
{
	void Float4Table::SetMemoryInterface(base::MemoryInterface *mi)
	{
		if (values && mi != memoryInterface)
			throw base::RuntimeError("Can't set memoryInterface when memory is allocated.");
		memoryInterface = mi;
	}

	void Float4Table::SetAddressing(bool wrapCells, bool useBorderValue, const float4 &border)
	{
		borderValue = border;
		wrap = wrapCells;
		useBorder = useBorderValue;
	}

	float4 *Float4Table::AllocateCells(size_t n)
	{
		FreeCells();
		values = static_cast<float4 *>(MemoryInterfaceAllocate(sizeof(float4) * n, memoryInterface));
		return values;
	}

	void Float4Table::FreeCells()
	{
		MemoryInterfaceFree(values, memoryInterface);
		// Clearing the pointer also lets SetMemoryInterface accept another interface again.
		values = nullptr;
	}

	float4 Float4Table::ReportEmpty(const char *lookup) const
	{
		// The flag is mutable so that a const lookup can set it.
		if (!reportedEmpty)
			VANTO_WARN << lookup << " on an empty table." << std::endl;
		reportedEmpty = true;
		return {0.0f, 0.0f, 0.0f, 0.0f};
	}
}
