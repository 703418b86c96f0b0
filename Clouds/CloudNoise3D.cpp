#include "Clouds/CloudNoise3D.h"
#include "Clouds/LatticeIndex.h"
#include "Math/Constants.h"

#include <cmath>

namespace vanto::clouds
{
	namespace
	{
		float Mix(float a, float b, float t)
		{
			return a * (1.0f - t) + b * t;
		}
	}

	CloudNoise3D::CloudNoise3D(base::MemoryInterface *m) : Noise3D(m)
	{
	}

	float CloudNoise3D::CentredSample(float x, float y, float z) const
	{
		const float qx = float(ReduceLatticeCoordinate(x, size)) - 0.5f;
		const float qy = float(ReduceLatticeCoordinate(y, size)) - 0.5f;
		const float qz = float(ReduceLatticeCoordinate(z, size)) - 0.5f;
		const int i = SaturatingFloorIndex(qx);
		const int j = SaturatingFloorIndex(qy);
		const int k = SaturatingFloorIndex(qz);
		const float fx = qx - float(i), fy = qy - float(j), fz = qz - float(k);
		const uint32_t i0 = uint32_t(i), j0 = uint32_t(j), k0 = uint32_t(k);
		const uint32_t i1 = i0 + 1u, j1 = j0 + 1u, k1 = k0 + 1u;
		const float x00 = Mix(Entry(i0, j0, k0), Entry(i1, j0, k0), fx);
		const float x10 = Mix(Entry(i0, j1, k0), Entry(i1, j1, k0), fx);
		const float x01 = Mix(Entry(i0, j0, k1), Entry(i1, j0, k1), fx);
		const float x11 = Mix(Entry(i0, j1, k1), Entry(i1, j1, k1), fx);
		return Mix(Mix(x00, x10, fy), Mix(x01, x11, fy), fz);
	}

	float CloudNoise3D::GetAnimatedValue(float x, float y, float z, float phase) const
	{
		if (!HasTable() || octaves <= 0 || gridWidth == 0)
			return 0.0f;
		const float n = float(size);
		float px = (1.0f + x) * n;
		float py = (1.0f + y) * n * float(gridLength) / float(gridWidth);
		float pz = z * n * float(gridHeight) / float(gridWidth);
		float sum = 0.0f, weight = 0.0f, amplitude = 0.5f, ph = phase;
		for (int octave = 0; octave < octaves; ++octave)
		{
			const float v = CentredSample(px, py, pz);
			sum += amplitude * std::cos(math::kTwoPiF * (v + ph));
			weight += amplitude;
			amplitude *= persistence;
			px *= 2.0f;
			py *= 2.0f;
			pz *= 2.0f;
			ph *= 2.0f;
		}
		if (weight == 0.0f)
			return 0.0f;
		return sum / weight;
	}
}
