#include "Clouds/Noise3D.h"
#include "Base/Reports.h"
#include "Clouds/LatticeIndex.h"
#include "Math/RandomNumberGenerator.h"

#include <algorithm>

namespace vanto::clouds
{
	namespace
	{
		float Lerp(float a, float b, float t)
		{
			return a + t * (b - a);
		}
	}

	void Noise3D::Init(int n, int seed, int octaveCount, float persistenceValue)
	{
		persistence = persistenceValue;
		octaves = octaveCount;
		if (n == size && seed == random->GetSeed())
			return;
		if (n < 0 || n > MaximumSize)
		{
			VANTO_WARN << "Noise size " << n << " is outside [0, " << MaximumSize << "]; the table is left as it was." << std::endl;
			return;
		}
		size = n;
		random->Seed(seed);
		const size_t count = size_t(n) * size_t(n) * size_t(n);
		Reserve(count, false);
		++generation;
		Fill(count);
	}

	float Noise3D::Entry(uint32_t i, uint32_t j, uint32_t k) const
	{
		const uint32_t n = uint32_t(size);
		return values[(i % n) + ((j % n) + (k % n) * n) * n];
	}

	float Noise3D::Sample(double x, double y, double z) const
	{
		x = ReduceLatticeCoordinate(x, size);
		y = ReduceLatticeCoordinate(y, size);
		z = ReduceLatticeCoordinate(z, size);
		const int i = math::SaturatingCast<int>(x);
		const int j = math::SaturatingCast<int>(y);
		const int k = math::SaturatingCast<int>(z);
		const float fx = float(x - i);
		const float fy = float(y - j);
		const float fz = float(z - k);
		// Unsigned arithmetic: i + 1 wraps instead of overflowing, and the modulo
		// of a power-of-two size keeps negative coordinates periodic.
		const uint32_t i0 = uint32_t(i), j0 = uint32_t(j), k0 = uint32_t(k);
		const uint32_t i1 = i0 + 1u, j1 = j0 + 1u, k1 = k0 + 1u;
		const float x00 = Lerp(Entry(i0, j0, k0), Entry(i1, j0, k0), fx);
		const float x10 = Lerp(Entry(i0, j1, k0), Entry(i1, j1, k0), fx);
		const float x01 = Lerp(Entry(i0, j0, k1), Entry(i1, j0, k1), fx);
		const float x11 = Lerp(Entry(i0, j1, k1), Entry(i1, j1, k1), fx);
		const float y0 = Lerp(x00, x10, fy);
		const float y1 = Lerp(x01, x11, fy);
		return Lerp(y0, y1, fz);
	}

	float Noise3D::GetValue(float x, float y, float z) const
	{
		// No table, or no octaves: there is nothing to sum, and 0/0 would be NaN.
		if (!HasTable() || octaves <= 0)
			return 0.0f;
		float px = x * float(size), py = y * float(size), pz = z * float(size);
		float sum = 0.0f, weight = 0.0f, amplitude = 0.5f;
		for (int octave = 0; octave < octaves; ++octave)
		{
			sum += Sample(px, py, pz) * amplitude;
			weight += amplitude;
			amplitude *= persistence;
			px *= 2.0f;
			py *= 2.0f;
			pz *= 2.0f;
		}
		if (weight == 0.0f)
			return 0.0f;
		return sum / weight;
	}

	float Noise3D::GetValueAtTexel(int i, int j, int k) const
	{
		return GetValue((float(i) + 0.5f) / float(gridWidth), (float(j) + 0.5f) / float(gridLength),
						(float(k) + 0.5f) / float(gridHeight));
	}

	float Noise3D::GetValue(float, float) const
	{
		return 0.0f;
	}

	void Noise3D::SetGridSize(int width, int length, int height)
	{
		gridWidth = width;
		gridLength = length;
		gridHeight = height;
		gridMaximum = std::max({width, length, height});
	}
}
