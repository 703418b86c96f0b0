/*
 * Declares a lattice noise source behind the NoiseGenerator interface: Init takes the lattice
 * size, seed, octave count and persistence, SetGridSize the extents of the grid, and lookups go by
 * coordinates or by texel. A new object has size 0 and no table, so Init has to come before a
 * lookup can return noise.
 */
#pragma once
#include "Clouds/NoiseGenerator.h"

namespace vanto::base
{
	class MemoryInterface;
}
namespace vanto::math
{
	class RandomNumberGenerator;
}

namespace vanto::clouds
{
	// 2D value noise with cosine interpolation, for height fields. Every Init
	// refills the table; an optional filter reshapes each octave.
	class Noise2D : public NoiseGenerator
	{
	public:
		explicit Noise2D(base::MemoryInterface *memoryInterface);
		~Noise2D() override;
		// Copying is deleted because values and random are raw pointers: a member-wise copy would
		// leave two objects pointing at the same table and generator.
		Noise2D(const Noise2D &) = delete;
		Noise2D &operator=(const Noise2D &) = delete;

		uint32_t GetMemoryUsage() const override;
		void Init(int size, int seed, int octaves, float persistence) override;
		float GetValueAtTexel(int i, int j, int k) const override;
		float GetValue(float x, float y, float z) const override;
		float GetValue(float x, float y) const override;
		void SetGridSize(int width, int length, int height) override;
		void SetFilter(const NoiseFilter *filter) override;
		const float *GetValues() const override;
		int GetGeneration() const override;

		int GetSize() const { return size; }
		// Largest lattice size accepted (a 4 MiB-entry table).
		static constexpr int MaximumSize = 2048;

	private:
		float Entry(uint32_t i, uint32_t j) const;
		float CosineSample(float x, float y) const;

		int size = 0;
		float *values = nullptr;
		int octaves = 0;
		float persistence = 0.0f;
		const NoiseFilter *filter = nullptr;
		int count = 0;
		base::MemoryInterface *memoryInterface;
		math::RandomNumberGenerator *random = nullptr;
		int generation = 0;
	};
}
