#pragma once
// A bool field of a record that the host writes in its own memory: any byte
// but 0 means true. The byte is read as a byte, since one other than 0 or 1
// is no value of a C++ bool.
#include <cstring>

namespace vanto
{
	inline bool ReadHostBool(const bool &field)
	{
		unsigned char byte;
		std::memcpy(&byte, &field, 1);
		return byte != 0;
	}
}
