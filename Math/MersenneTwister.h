#pragma once
// MT19937 with the engine's own seeding step and output order: a refill
// tempers all 624 words at once and draws hand them out from the last to the
// first. Stored seeds rely on exactly these sequences.
#include <cstdint>

namespace vanto::math
{
	class MersenneTwister
	{
	public:
		static constexpr int N = 624;

		MersenneTwister() { Seed(0); }
		virtual void Refill();
		virtual ~MersenneTwister() = default;

		// A seed of 0 is taken as 4357.
		void Seed(int s);
		uint32_t Next()
		{
			if (index == 0)
				Refill();
			return output[--index];
		}
		// A double in [0, 1], both ends included.
		double Uniform() { return ToUniform(Next()); }
		static double ToUniform(uint32_t word) { return double(word) * 2.3283064370807974e-10; }

	private:
		void Twist();
		void TemperAll();

		uint32_t state[N];
		uint32_t output[N];
		int32_t index = 0;
	};
}
