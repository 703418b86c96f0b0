#pragma once
#include "Clouds/NoiseGenerator.h"

#include <cstddef>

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
	// 3D value noise: an n x n x n table of uniform random values (x fastest),
	// sampled trilinearly. The table is refilled only when the size or the seed
	// changes, and grows but never shrinks.
	class Noise3D : public NoiseGenerator
	{
	public:
		explicit Noise3D(base::MemoryInterface *memoryInterface);
		~Noise3D() override;
		Noise3D(const Noise3D &) = delete;
		Noise3D &operator=(const Noise3D &) = delete;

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
		int GetOctaves() const { return octaves; }
		float GetPersistence() const { return persistence; }
		void SetPersistence(float value) { persistence = value; }
		int GetCapacity() const { return capacity; }
		// Largest lattice size accepted: its table is 4 GiB.
		static constexpr int MaximumSize = 1024;

	protected:
		// The table entry at lattice point (i, j, k), each index wrapping with period size.
		float Entry(uint32_t i, uint32_t j, uint32_t k) const;
		// Trilinear sample at lattice coordinates (truncation toward zero).
		float Sample(double x, double y, double z) const;
		bool HasTable() const { return values && size > 0; }

		int generation = 0;
		int size = 0;
		float *values = nullptr;
		int octaves = 0;
		float persistence = 0.0f;
		const NoiseFilter *filter = nullptr;
		int capacity = 0;
		base::MemoryInterface *memoryInterface;
		math::RandomNumberGenerator *random = nullptr;
		int gridWidth = 0;
		int gridLength = 0;
		int gridHeight = 0;
		int gridMaximum = 0;
	};
}
