// Integer hashing for random values that the engine can reproduce exactly
// (its copy is in Weather/PrecipitationParticles).
#ifndef VANTO_HASH_GLSL
#define VANTO_HASH_GLSL

uint Hash32(uint x)
{
	x ^= x >> 16;
	x *= 0x7feb352du;
	x ^= x >> 15;
	x *= 0x846ca68bu;
	x ^= x >> 16;
	return x;
}

// [0, 1) in steps of 2^-24, exact in single precision.
float HashToUnit(uint h)
{
	return float(h >> 8) * (1.0 / 16777216.0);
}

#endif
