#pragma once
// Deletes owned objects and nulls their pointers, so that a second release
// or a later use finds nothing instead of freed memory.
namespace vanto::base
{
	template <typename... T>
	void DeleteAndNull(T *&...pointers)
	{
		((delete pointers, pointers = nullptr), ...);
	}
}
