#pragma once
// Ids derived from a host's int by adding an offset: any int can come, so the
// sum wraps, as unsigned arithmetic does, rather than overflowing.
namespace vanto::math
{
	constexpr int WrappingSum(int a, int b) { return int(unsigned(a) + unsigned(b)); }
}
