#pragma once
// What the 2D and 3D value noises share: a table of uniform random values in
// [0, 1] drawn from a seeded generator into memory from the memory interface,
// and the octaves, persistence, filter and refill generation that the noise
// interface hands out.
#include "Math/NoiseGenerator.h"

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
	class ValueNoiseTable : public NoiseGenerator
	{
	public:
		explicit ValueNoiseTable(base::MemoryInterface *memoryInterface);
		~ValueNoiseTable() override;
		ValueNoiseTable(const ValueNoiseTable &) = delete;
		ValueNoiseTable &operator=(const ValueNoiseTable &) = delete;

		uint32_t GetMemoryUsage() const override { return 4u * uint32_t(capacity) + 40u; }
		void SetFilter(const NoiseFilter *f) override { filter = f; }
		const float *GetValues() const override { return values; }
		int GetGeneration() const override { return generation; }

		// A noise of fewer dimensions answers 0 where it is asked for more.
		float GetValueAtTexel(int, int, int) const override { return 0.0f; }
		float GetValue(float, float, float) const override { return 0.0f; }
		float GetValue(float, float) const override { return 0.0f; }
		void SetGridSize(int, int, int) override {}

		int GetSize() const { return size; }

	protected:
		// Room for count values: exactly count when exact, else the table only
		// grows. When memory runs out the table is empty and the size 0, with a
		// report.
		void Reserve(size_t count, bool exact);
		// Draws the first count values from the generator, when there is a table.
		void Fill(size_t count);
		bool HasTable() const { return values && size > 0; }
		// The octaves' weighted mean, amplitudes from 0.5 falling by the
		// persistence; each call of nextOctave samples the next octave.
		template <class NextOctave>
		float OctaveMean(NextOctave nextOctave) const
		{
			float sum = 0.0f, weight = 0.0f, amplitude = 0.5f;
			for (int octave = 0; octave < octaves; ++octave)
			{
				sum += nextOctave() * amplitude;
				weight += amplitude;
				amplitude *= persistence;
			}
			if (weight == 0.0f)
				return 0.0f;
			return sum / weight;
		}

		int size = 0;
		float *values = nullptr;
		int capacity = 0;
		int octaves = 0;
		float persistence = 0.0f;
		const NoiseFilter *filter = nullptr;
		int generation = 0;
		base::MemoryInterface *memoryInterface;
		math::RandomNumberGenerator *random = nullptr;
	};
}
