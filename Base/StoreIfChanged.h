#pragma once
// Setters that act only on a change: the value is stored, and true returned,
// only when it differs from the member's. Floats compare by ==, so a NaN
// always counts as a change.
#include <algorithm>

namespace vanto::base
{
	template <typename T>
	bool StoreIfChanged(T &member, T value)
	{
		if (value == member)
			return false;
		member = value;
		return true;
	}

	// The value clamped to [lowest, highest] first (a NaN passes through).
	template <typename T>
	bool StoreClamped(T &member, T value, T lowest, T highest)
	{
		return StoreIfChanged(member, std::clamp(value, lowest, highest));
	}
}
