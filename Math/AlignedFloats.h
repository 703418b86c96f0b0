#pragma once
// The element storage of Vector and Matrix: a zeroed heap block whose first
// float on a 16-byte boundary is where the elements start, so that four-float
// steps can use aligned loads.
#include <cstdint>

namespace vanto::math
{
	// Frees block and puts floats zeroed floats in its place; returns the first
	// aligned one.
	inline float *ReallocateAligned(float *&block, uint32_t &capacity, unsigned floats)
	{
		delete[] block;
		block = new float[floats]();
		capacity = floats;
		return reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(block) + 15u) & ~uintptr_t(15u));
	}

	// Floats addressable from values to the end of the block.
	inline unsigned AlignedStorage(const float *block, uint32_t capacity, const float *values)
	{
		return block ? capacity - unsigned(values - block) : 0u;
	}
}
