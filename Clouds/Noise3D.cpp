/*
 * Fills a periodic lattice of random values and sums octaves of it. Init sets up the table,
 * GetValue scales its coordinates to lattice units and takes one Sample per octave, and
 * GetValueAtTexel maps a grid texel to those coordinates, so SetGridSize must come before it.
 */
#include "Clouds/Noise3D.h"
#include "Base/Reports.h"
#include "Math/LatticeIndex.h"
#include "Math/RandomNumberGenerator.h"

#include <algorithm>

namespace vanto::clouds
{
	namespace
	{
		float NoiseLerp(float a, float b, float t)
		{
			return a + t * (b - a);
		}
	}

	void Noise3D::Init(int n, int seed, int octaveCount, float persistenceValue)
	{
		persistence = persistenceValue;
		octaves = octaveCount;
		// Octaves and persistence are already stored here, so changing only those costs no refill.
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
		// With n = 4, point (5, 1, 0) wraps to (1, 1, 0) and reads entry 1 + 1 * 4 = 5.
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
		return BlendCell(i, j, k, fx, fy, fz, NoiseLerp);
	}

	float Noise3D::GetValue(float x, float y, float z) const
	{
		// No table, or no octaves: there is nothing to sum, and 0/0 would be NaN.
		if (!HasTable() || octaves <= 0)
			return 0.0f;
		float px = x * float(size), py = y * float(size), pz = z * float(size);
		// The lambda doubles the captured coordinates after sampling: with size 8 and x = 0.25,
		// successive octaves sample at 2, 4 and 8.
		return OctaveMean([&] {
			const float v = Sample(px, py, pz);
			px *= 2.0f;
			py *= 2.0f;
			pz *= 2.0f;
			return v;
		});
	}

	float Noise3D::GetValueAtTexel(int i, int j, int k) const
	{
		// The half puts the sample at the texel's centre: texel 0 of 128 reads at 0.5 / 128.
		return GetValue((float(i) + 0.5f) / float(gridWidth), (float(j) + 0.5f) / float(gridLength),
						(float(k) + 0.5f) / float(gridHeight));
	}

	void Noise3D::SetGridSize(int width, int length, int height)
	{
		gridWidth = width;
		gridLength = length;
		gridHeight = height;
		gridMaximum = std::max({width, length, height});
	}
}
