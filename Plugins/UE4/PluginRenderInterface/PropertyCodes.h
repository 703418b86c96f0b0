#pragma once
// Numeric property codes. A host asks once for the code of a property name
// and then reads and writes that property by code. The thousands digit of a
// code says what kind of value it carries and so how large the caller's
// buffer must be.
#include <cstddef>
#include <cstdint>

namespace vanto
{
	using PropertyEnum = int32_t;

	enum class PropertyKind
	{
		None,			   // 0 or any number outside the ranges below
		FloatAtPosition,   // 1001: answered per position, never through a buffer
		Float,			   // 2001 to 2018: one float
		Vector3,		   // 4001 to 4004: three floats
		Int				   // 5001 to 5013: one 32-bit int
	};

	// The code of a property name, compared whole and case-insensitively
	// ("render:" is part of the name here, not a prefix to strip); 0 for an
	// unknown name. A null name is reported and gives 0. Keeps no state.
	PropertyEnum GetEnum(const char *name);

	PropertyKind KindOfProperty(PropertyEnum code);

	// Bytes a Get or Set of the code reads or writes through the caller's
	// buffer: 4, 12 or 4; 0 for a position float and for no property.
	size_t PropertyBufferSize(PropertyEnum code);
}
