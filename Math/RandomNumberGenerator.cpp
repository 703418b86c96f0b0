/*
 * Draws floats, bounded integers, angles and points from one Mersenne Twister engine. The calls
 * share its sequence, so the order and number of draws after seeding decide what later calls
 * return.
 */
#include "Math/RandomNumberGenerator.h"
#include "Math/Constants.h"

#include <cmath>

namespace vanto::math
{
	RandomNumberGenerator::RandomNumberGenerator(base::MemoryInterface *memoryInterface_)
		: engine(std::make_unique<MersenneTwister>()), memoryInterface(memoryInterface_)
	{
	}

	RandomNumberGenerator::~RandomNumberGenerator() = default;

	void RandomNumberGenerator::Seed(int s)
	{
		seed = s;
		engine->Seed(s);
	}

	float RandomNumberGenerator::FRand(float a, float b)
	{
		float u = float(engine->Uniform());
		return a + (b - a) * u;
	}

	unsigned RandomNumberGenerator::IRand(unsigned n)
	{
		uint32_t word = engine->Next();
		return n ? word % n : 0u;
	}

	void RandomNumberGenerator::RandomAngles(float &azimuth, float &elevation)
	{
		azimuth = (FRand(0.f, 1.f) * 2.f) * kPiF;
		// The sine of the elevation is spread evenly over −1 to 1, which makes equal areas of the
		// sphere equally likely; an even elevation would crowd the poles.
		elevation = std::asin(FRand(0.f, 1.f) * 2.f - 1.f);
	}

	void RandomNumberGenerator::RandomDirection(float &x, float &y, float &z)
	{
		float az, el;
		RandomAngles(az, el);
		x = std::sin(az) * std::cos(el);
		y = std::cos(az) * std::cos(el);
		z = std::sin(el);
	}

	void RandomNumberGenerator::RandomPointInSphere(float &x, float &y, float &z)
	{
		float u = FRand(0.f, 1.f);
		// Radii crowd towards the surface: u = 0.5 gives 1 − 0.0625 = 0.9375.
		float r = 1.f - u * u * u * u;
		float az = (FRand(0.f, 1.f) * 2.f) * kPiF;
		float el = std::asin(FRand(0.f, 1.f) * 2.f - 1.f);
		x = r * std::sin(az) * std::cos(el);
		y = r * std::cos(az) * std::cos(el);
		z = r * std::sin(el);
	}
}
