#pragma once
// The process-wide counter from which keyframes and storms take their ids.
// It starts at 1000 and never hands out an id twice.

namespace vanto::sky
{
	// Ids read from stored sequences above this are treated as damaged: taking
	// them would push the counter toward overflow.
	constexpr int MaxStoredUniqueId = 0x3fffffff;

	// Returns the next id and moves the counter on.
	int TakeUniqueId();
	// The id the next TakeUniqueId will return.
	int PeekUniqueId();
	// A stored id: moves the counter past it so later ids cannot collide.
	// Returns false, touching nothing, for an id outside [0, MaxStoredUniqueId].
	bool ReserveStoredUniqueId(int id);
}
