#pragma once
// The cloud noise tests' oracle: the brute-force distance to the nearest
// feature point of a whole periodic Worley lattice.
#include <vector>

namespace vanto::test
{
	// The distances at the texel centres of slice z of an n-cubed volume (x
	// fastest) to the nearest feature point of the lattice of the given cells
	// a side, drawn from the random volume of randomSize a side. Each slice is
	// worked out once a program: the device suites ask the same of every back end.
	const std::vector<float> &WorleyBruteForceSlice(int n, int z, int cells, int randomSize);
}
