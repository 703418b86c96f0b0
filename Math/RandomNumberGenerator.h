#pragma once
// Reproducible pseudo-random numbers: one seed always gives the same
// sequence on every run and machine.
#include "Math/MersenneTwister.h"

#include <memory>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::math
{
	class RandomNumberGenerator
	{
	public:
		// The interface is kept (borrowed, may be null); a new generator draws
		// the sequence of seed 0 and reports the seed −1.
		explicit RandomNumberGenerator(base::MemoryInterface *memoryInterface = nullptr);
		RandomNumberGenerator(const RandomNumberGenerator &) = delete;
		RandomNumberGenerator &operator=(const RandomNumberGenerator &) = delete;
		virtual ~RandomNumberGenerator();

		void Seed(int s);
		int GetSeed() const { return seed; }
		base::MemoryInterface *GetMemoryInterface() const { return memoryInterface; }
		// a + (b − a)·u with u in [0, 1], both ends included.
		float FRand(float a, float b);
		// The next word modulo n. n = 0 has no valid result: it still draws a word
		// (so the sequence stays in step) and gives 0 rather than dividing by zero.
		unsigned IRand(unsigned n);
		unsigned URand(unsigned n) { return IRand(n); }
		void RandomAngles(float &azimuth, float &elevation);
		// Uniform over the unit sphere.
		void RandomDirection(float &x, float &y, float &z);
		void RandomPointInSphere(float &x, float &y, float &z);

	private:
		std::unique_ptr<MersenneTwister> engine;
		int seed = -1;
		base::MemoryInterface *memoryInterface;
	};
}
