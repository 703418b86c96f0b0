/*
 * Expands a seed into 624 state words, advances them with the twist recurrence and tempers them
 * into a separate array that draws are taken from. Seed ends with a refill, so numbers are ready
 * at once. Tempering must follow the twist and leave the state raw, since the next twist builds on
 * it.
 */
#include "Math/MersenneTwister.h"

namespace vanto::math
{
	namespace
	{
		constexpr int M = 397;
		constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7FFFFFFFu, kMatrix = 0x9908B0DFu;

		uint32_t Mix(uint32_t a, uint32_t b, uint32_t c)
		{
			uint32_t y = (a & kUpper) | (b & kLower);
			return c ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
		}
	}

	void MersenneTwister::Seed(int seed)
	{
		uint32_t s = uint32_t(seed);
		if (s == 0)
			s = 4357;
		for (int k = 0; k < N; k++)
		{
			// The low half is the high half of s·69069 before the +1.
			state[k] = (s & 0xFFFF0000u) | (((s * 69069u) & 0xFFFF0000u) >> 16);
			s = (s * 69069u + 1u) * 69069u + 1u;
		}
		Refill();
	}

	void MersenneTwister::Refill()
	{
		Twist();
		TemperAll();
		index = N;
	}

	void MersenneTwister::Twist()
	{
		int k = 0;
		for (; k < N - M; k++)
			state[k] = Mix(state[k], state[k + 1], state[k + M]);
		// From k = 227 on, k + M would pass the end, so it wraps to k - 227, a word already
		// renewed in this pass.
		for (; k < N - 1; k++)
			state[k] = Mix(state[k], state[k + 1], state[k + M - N]);
		state[N - 1] = Mix(state[N - 1], state[0], state[M - 1]);
	}

	void MersenneTwister::TemperAll()
	{
		for (int k = 0; k < N; k++)
		{
			uint32_t y = state[k];
			y ^= y >> 11;
			y ^= (y << 7) & 0x9D2C5680u;
			y ^= (y << 15) & 0xEFC60000u;
			y ^= y >> 18;
			output[k] = y;
		}
	}
}
