#pragma once
#include "Math/ValueNoiseTable.h"

namespace vanto::clouds
{
	// 2D value noise with cosine interpolation, for height fields. Every Init
	// refills the table; an optional filter reshapes each octave.
	class Noise2D : public ValueNoiseTable
	{
	public:
		explicit Noise2D(base::MemoryInterface *memory) : ValueNoiseTable(memory) {}

		void Init(int size, int seed, int octaves, float persistence) override;
		using ValueNoiseTable::GetValue;
		float GetValue(float x, float y) const override;

		// Largest lattice size accepted (a 4 MiB-entry table).
		static constexpr int MaximumSize = 2048;

	private:
		float Entry(uint32_t i, uint32_t j) const;
		float CosineSample(float x, float y) const;
	};
}
