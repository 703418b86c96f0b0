#pragma once
// How many groups of `edge` items cover `count` items: the thread-group count
// of a compute dispatch over a texture axis. No count gives no groups (a
// negative one too), and a count near the type's top does not wrap as
// count + edge - 1 would.
#include <type_traits>

namespace vanto::math
{
	template <typename Int>
	constexpr Int GroupsToCover(Int count, std::type_identity_t<Int> edge)
	{
		static_assert(std::is_integral_v<Int>);
		if (count <= 0 || edge <= 0)
			return 0;
		return Int(count / edge + (count % edge != 0 ? 1 : 0));
	}
}
