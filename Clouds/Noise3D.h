#pragma once
#include "Clouds/ValueNoiseTable.h"

namespace vanto::clouds
{
	// 3D value noise: an n x n x n table of uniform random values (x fastest),
	// sampled trilinearly. The table is refilled only when the size or the seed
	// changes, and grows but never shrinks.
	class Noise3D : public ValueNoiseTable
	{
	public:
		explicit Noise3D(base::MemoryInterface *memoryInterface) : ValueNoiseTable(memoryInterface) {}

		void Init(int size, int seed, int octaves, float persistence) override;
		float GetValueAtTexel(int i, int j, int k) const override;
		float GetValue(float x, float y, float z) const override;
		float GetValue(float x, float y) const override;
		void SetGridSize(int width, int length, int height) override;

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

		int gridWidth = 0;
		int gridLength = 0;
		int gridHeight = 0;
		int gridMaximum = 0;
	};
}
