#include "Sky/HalfFloat.h"

#include <array>
#include <bit>

namespace vanto::sky
{
	namespace
	{
		// Indexed by the float's sign and exponent bits: the half's sign and
		// exponent for the common normal range, 0 where the slow path decides.
		// Built at compile time, so it needs no lock and no first-use flag.
		constexpr std::array<uint16_t, 512> MakeExponentTable()
		{
			std::array<uint16_t, 512> table{};
			for (int i = 0; i < 256; i++)
			{
				int e = i - 112;
				if (e > 0 && e < 30)
				{
					table[i] = uint16_t(e << 10);
					table[i | 0x100] = uint16_t((e << 10) | 0x8000);
				}
			}
			return table;
		}
		constexpr std::array<uint16_t, 512> ExponentTable = MakeExponentTable();
	}

	uint16_t FloatToHalf(float value)
	{
		uint32_t i = std::bit_cast<uint32_t>(value);
		if ((i & 0x7fffffffu) == 0)
			return 0;
		uint32_t e = ExponentTable[(i >> 23) & 0x1ff];
		if (e != 0)
			return uint16_t(e + (((i & 0x7fffffu) + 0x1000u) >> 13));
		uint32_t s = (i >> 16) & 0x8000u;
		int E = int((i >> 23) & 0xff) - 112;
		uint32_t m = i & 0x7fffffu;
		if (E <= 0)
		{
			if (E < -10)
				return uint16_t(s);
			m |= 0x800000u;
			int t = 14 - E;
			return uint16_t(s | ((m + (1u << (t - 1)) - 1 + ((m >> t) & 1)) >> t));
		}
		if (E == 143)
		{
			if (m == 0)
				return uint16_t(s | 0x7c00u);
			m >>= 13;
			return uint16_t(s | 0x7c00u | m | (m == 0 ? 1u : 0u));
		}
		m = m + 0xfffu + ((m >> 13) & 1);
		if (m & 0x800000u)
		{
			m = 0;
			E++;
		}
		if (E > 30)
			return uint16_t(s | 0x7c00u);
		return uint16_t(s | uint32_t(E << 10) | (m >> 13));
	}
}
