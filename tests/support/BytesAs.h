#pragma once
// Read-back bytes as the values they hold (floats, float4s, vec4s), for
// textures read tightly packed; a trailing part of a value is dropped, and
// no bytes give no values.
#include <cstring>
#include <type_traits>
#include <vector>

namespace vanto::test
{
	template <typename T>
	std::vector<T> BytesAs(const std::vector<unsigned char> &bytes)
	{
		static_assert(std::is_trivially_copyable_v<T>);
		std::vector<T> values(bytes.size() / sizeof(T));
		// A failed read-back gives no bytes; memcpy must not see its null pointers even for no bytes.
		if (!values.empty())
			std::memcpy(static_cast<void *>(values.data()), bytes.data(), values.size() * sizeof(T));
		return values;
	}
}
