#pragma once
#include "Math/ValueNoiseTable.h"

namespace vanto::clouds
{
	// 3D value noise: an n x n x n table of uniform random values (x fastest),
	// sampled trilinearly. The table is refilled only when the size or the seed
	// changes, and grows but never shrinks.
	class Noise3D : public ValueNoiseTable
	{
	public:
		explicit Noise3D(base::MemoryInterface *memory) : ValueNoiseTable(memory) {}

		void Init(int size, int seed, int octaves, float persistence) override;
		float GetValueAtTexel(int i, int j, int k) const override;
		using ValueNoiseTable::GetValue;
		float GetValue(float x, float y, float z) const override;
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
		// The eight entries of the cell whose lowest corner is (i, j, k), blended
		// along x, then y, then z by blend(a, b, t).
		template <class Blend>
		float BlendCell(int i, int j, int k, float fx, float fy, float fz, Blend blend) const
		{
			// Unsigned arithmetic: i + 1 wraps instead of overflowing, and the modulo
			// of a power-of-two size keeps negative coordinates periodic.
			const uint32_t i0 = uint32_t(i), j0 = uint32_t(j), k0 = uint32_t(k);
			const uint32_t i1 = i0 + 1u, j1 = j0 + 1u, k1 = k0 + 1u;
			const float x00 = blend(Entry(i0, j0, k0), Entry(i1, j0, k0), fx);
			const float x10 = blend(Entry(i0, j1, k0), Entry(i1, j1, k0), fx);
			const float x01 = blend(Entry(i0, j0, k1), Entry(i1, j0, k1), fx);
			const float x11 = blend(Entry(i0, j1, k1), Entry(i1, j1, k1), fx);
			return blend(blend(x00, x10, fy), blend(x01, x11, fy), fz);
		}

		int gridWidth = 0;
		int gridLength = 0;
		int gridHeight = 0;
		int gridMaximum = 0;
	};
}
