#pragma once
#include "Math/MemoryUsageInterface.h"

namespace vanto::clouds
{
	class NoiseFilter;

	// Seeded value noise on a periodic lattice, summed over octaves. Values lie
	// in [0, 1]; coordinates are in lattice periods, so the noise repeats every 1.
	class NoiseGenerator : public MemoryUsageInterface
	{
	public:
		virtual ~NoiseGenerator() = default;
		virtual void Init(int size, int seed, int octaves, float persistence) = 0;
		virtual float GetValueAtTexel(int i, int j, int k) const = 0;
		virtual float GetValue(float x, float y, float z) const = 0;
		virtual float GetValue(float x, float y) const = 0;
		virtual void SetGridSize(int width, int length, int height) = 0;
		virtual void SetFilter(const NoiseFilter *filter) = 0;
		virtual const float *GetValues() const = 0;
		// Changes whenever the value table is refilled, so copies can tell.
		virtual int GetGeneration() const = 0;
	};
}
