/*
 * Samples a periodic lattice of random values and uses each sample as a phase offset of a cosine,
 * averaged over octaves. Position and phase double together from octave to octave, so a
 * whole-number change of phase leaves each octave unchanged.
 */
#include "Clouds/CloudNoise3D.h"
#include "Math/LatticeIndex.h"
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
		// Shifting by half a cell can make the coordinate negative: 0.25 becomes -0.25, giving
		// index -1 and fraction 0.75, so BlendCell has to accept -1.
		const float qx = float(ReduceLatticeCoordinate(x, size)) - 0.5f;
		const float qy = float(ReduceLatticeCoordinate(y, size)) - 0.5f;
		const float qz = float(ReduceLatticeCoordinate(z, size)) - 0.5f;
		const int i = SaturatingFloorIndex(qx);
		const int j = SaturatingFloorIndex(qy);
		const int k = SaturatingFloorIndex(qz);
		const float fx = qx - float(i), fy = qy - float(j), fz = qz - float(k);
		return BlendCell(i, j, k, fx, fy, fz, Mix);
	}

	float CloudNoise3D::GetAnimatedValue(float x, float y, float z, float phase) const
	{
		if (!HasTable() || octaves <= 0 || gridWidth == 0)
			return 0.0f;
		const float n = float(size);
		float px = (1.0f + x) * n;
		float py = (1.0f + y) * n * float(gridLength) / float(gridWidth);
		float pz = z * n * float(gridHeight) / float(gridWidth);
		float ph = phase;
		return OctaveMean([&] {
			const float v = std::cos(math::kTwoPiF * (CentredSample(px, py, pz) + ph));
			px *= 2.0f;
			py *= 2.0f;
			pz *= 2.0f;
			ph *= 2.0f;
			return v;
		});
	}
}
