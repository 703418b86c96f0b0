#pragma once
// The ring of subdivision slots through which keyframers regenerate their
// tables over several frames: the slot at offset 0 holds the current
// subdivision, offset 1 the next and offset 2 the one after; stepping the
// ring forward turns the old current slot into the new last one.

namespace vanto::sky
{
	class SubdivisionRing
	{
	public:
		static constexpr int kSlots = 3;

		// The storage index of the slot holding the subdivision `offset` steps
		// from the current one; any offset, negative ones included.
		constexpr int Slot(int offset) const
		{
			const int s = (position + offset % kSlots) % kSlots;
			return s < 0 ? s + kSlots : s;
		}
		constexpr int Position() const { return position; }
		constexpr void StepForward() { position = Slot(1); }
		constexpr void StepBack() { position = Slot(-1); }

	private:
		int position = 0;
	};
}
