// Hundreds of millions of distances for the small Worley volume alone: in CI
// this source compiles at -O2, where the test programs' own level (-O0 under
// the sanitizers) made it most of the noise tests' time. Without contraction
// or reassociation, the distances are the same to the bit.
#include "WorleyBruteForce.h"

#include "Clouds/CloudNoiseMaths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace vanto::test
{
	namespace
	{
		std::vector<crossplatform::vec3> WorleyLattice(int cells, int randomSize)
		{
			std::vector<crossplatform::vec3> points;
			for (int z = 0; z < cells; z++)
				for (int y = 0; y < cells; y++)
					for (int x = 0; x < cells; x++)
						points.push_back(clouds::WorleyFeaturePoint(x, y, z, cells, randomSize));
			return points;
		}

		// The nearest of every point, by the shortest image in each axis.
		float NearestOf(float qx, float qy, float qz, int cells, const std::vector<crossplatform::vec3> &points)
		{
			float best = std::numeric_limits<float>::max();
			for (const crossplatform::vec3 &f : points)
			{
				float d[3] = {f.x - qx, f.y - qy, f.z - qz};
				float sum = 0;
				for (float &c : d)
				{
					c = std::fabs(c);
					c = std::min(c, float(cells) - c);
					sum += c * c;
				}
				best = std::min(best, sum);
			}
			return std::sqrt(best);
		}
	}

	const std::vector<float> &WorleyBruteForceSlice(int n, int z, int cells, int randomSize)
	{
		static std::map<std::tuple<int, int, int, int>, std::vector<float>> slices;
		std::vector<float> &slice = slices[{n, z, cells, randomSize}];
		if (slice.empty())
		{
			const std::vector<crossplatform::vec3> points = WorleyLattice(cells, randomSize);
			auto at = [&](int i) { return (float(i) + 0.5f) / float(n) * float(cells); };
			slice.reserve(size_t(n * n));
			for (int y = 0; y < n; y++)
				for (int x = 0; x < n; x++)
					slice.push_back(NearestOf(at(x), at(y), at(z), cells, points));
		}
		return slice;
	}
}
