/*
 * Manages the noise's table of random floats and the generator that fills it. Reserve makes the
 * room, then Fill draws the values in index order, so the generator's state fixes the table.
 */
#include "Math/ValueNoiseTable.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Math/RandomNumberGenerator.h"

#include <cstdlib>

namespace vanto::clouds
{
	ValueNoiseTable::ValueNoiseTable(base::MemoryInterface *m)
		: memoryInterface(m), random(new (m) math::RandomNumberGenerator(m))
	{
	}

	ValueNoiseTable::~ValueNoiseTable()
	{
		if (values)
			base::ReleaseTo(values, memoryInterface);
		base::DeleteWithMemoryInterface(random, memoryInterface);
	}

	void ValueNoiseTable::Reserve(size_t count, bool exact)
	{
		if (!exact && count <= size_t(capacity))
			return;
		// The old block goes first and its values are not copied, so a replaced table must be
		// filled again.
		if (values)
			base::ReleaseTo(values, memoryInterface);
		const size_t bytes = count * sizeof(float);
		values = static_cast<float *>(memoryInterface ? memoryInterface->Allocate(bytes, 0, "operator new[]") : malloc(bytes));
		capacity = values ? int(count) : 0;
		if (!values)
		{
			VANTO_WARN << "Could not allocate a noise table of " << count << " values." << std::endl;
			size = 0;
		}
	}

	void ValueNoiseTable::Fill(size_t count)
	{
		if (!values)
			return;
		// The caller keeps count within the reserved capacity.
		for (size_t index = 0; index < count; ++index)
			values[index] = random->FRand(0.0f, 1.0f);
	}
}
