/*
 * Turns a size x size table into smooth, periodic 2D noise. Init seeds the generator, reserves the
 * table and fills it; GetValue then scales a point to lattice units and combines octaves, each
 * blended by CosineSample from the four surrounding entries.
 */
#include "Math/Noise2D.h"
#include "Base/Reports.h"
#include "Math/NoiseFilter.h"
#include "Math/LatticeIndex.h"
#include "Math/Constants.h"
#include "Math/RandomNumberGenerator.h"

#include <cmath>

namespace vanto::clouds
{
	void Noise2D::Init(int n, int seed, int octaveCount, float persistenceValue)
	{
		persistence = persistenceValue;
		octaves = octaveCount;
		if (n < 0 || n > MaximumSize)
		{
			VANTO_WARN << "Noise size " << n << " is outside [0, " << MaximumSize << "]; the table is left as it was." << std::endl;
			return;
		}
		random->Seed(seed);
		size = n;
		const size_t entries = size_t(n) * size_t(n);
		Reserve(entries, true);
		Fill(entries);
		++generation;
	}

	float Noise2D::Entry(uint32_t i, uint32_t j) const
	{
		// Wraps both indices: with size 256, neighbour 256 reads entry 0. The size must not be
		// zero, which GetValue checks beforehand.
		const uint32_t n = uint32_t(size);
		return values[(i % n) + (j % n) * n];
	}

	float Noise2D::CosineSample(float x, float y) const
	{
		x = float(ReduceLatticeCoordinate(x, size));
		y = float(ReduceLatticeCoordinate(y, size));
		const int i = math::SaturatingCast<int>(x);
		const int j = math::SaturatingCast<int>(y);
		const float fx = x - float(i), fy = y - float(j);
		// Eases t so the slope is zero at lattice points: 0.25 gives about 0.146, 0.5 gives 0.5.
		auto smooth = [](float t) { return (1.0f - std::cos(math::kPiF * t)) * 0.5f; };
		auto blend = [&](float a, float b, float t) {
			const float s = smooth(t);
			return a * (1.0f - s) + b * s;
		};
		const uint32_t i0 = uint32_t(i), j0 = uint32_t(j);
		const float e0 = blend(Entry(i0, j0), Entry(i0 + 1u, j0), fx);
		const float e1 = blend(Entry(i0, j0 + 1u), Entry(i0 + 1u, j0 + 1u), fx);
		return blend(e0, e1, fy);
	}

	float Noise2D::GetValue(float x, float y) const
	{
		if (!values || size <= 0 || octaves <= 0)
			return 0.0f;
		float px = x * float(size), py = y * float(size);
		// The lambda doubles px and py after sampling, so it depends on being run once per octave,
		// in order.
		return OctaveMean([&] {
			float v = CosineSample(px, py);
			if (filter)
				v = filter->Filter(v);
			px *= 2.0f;
			py *= 2.0f;
			return v;
		});
	}
}
