#pragma once
// A table of shader binding slots of one resource kind. Slots run from 0 to
// 32; slots 0 to 31 keep their usage bits in the 32-bit mask that back ends
// read, and slot 32 has a flag of its own so it never hides slot 0.
#include "Base/Reports.h"

#include <cstdint>

namespace vanto::crossplatform
{
	template <typename T>
	struct SlotMap
	{
		static constexpr int kNumSlots = 33;

		int highest = 0;  // one past the highest slot used since the last reset
		int lowest = 32;  // the lowest slot used since the last reset
		T entries[kNumSlots] = {};
		uint32_t mask = 0; // bit n: slot n (0..31) used since the last reset
		int count = 0;	   // distinct slots used since the last reset
		bool highSlotUsed = false; // slot 32 used since the last reset

		static bool IsValidSlot(int slot) { return slot >= 0 && slot < kNumSlots; }

		// Marks the slot used and returns its entry for the caller to write.
		// A slot outside the table is reported and gets a scratch entry that
		// is never bound.
		T &operator[](int slot)
		{
			if (!IsValidSlot(slot))
			{
				VANTO_WARN << "Slot " << slot << " is outside the binding table (0 to " << (kNumSlots - 1) << ")." << std::endl;
				scratch = T{};
				return scratch;
			}
			if (!usesSlot(slot))
			{
				count++;
				if (slot >= highest)
					highest = slot + 1;
				if (slot < lowest)
					lowest = slot;
				if (slot < 32)
					mask |= 1u << slot;
				else
					highSlotUsed = true;
			}
			return entries[slot];
		}

		bool usesSlot(int slot) const
		{
			if (!IsValidSlot(slot))
				return false;
			if (slot == 32)
				return highSlotUsed;
			return (mask & (1u << slot)) != 0;
		}

		// Forgets which slots are used; the entries keep their stale values.
		void reset()
		{
			highest = 0;
			lowest = 32;
			mask = 0;
			count = 0;
			highSlotUsed = false;
		}

		int GetCount() const { return count; }

		// Reads an entry without marking the slot used; null-like for slots outside the table.
		const T &at(int slot) const
		{
			if (!IsValidSlot(slot))
			{
				static const T none{};
				return none;
			}
			return entries[slot];
		}

	private:
		T scratch{};
	};
}
