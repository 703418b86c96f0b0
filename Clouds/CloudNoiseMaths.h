#pragma once
// The CPU twin of the cloud noise shaders' hash and lattice helpers
// (Platform/Vulkan/GLSL/CloudNoise.glsl and vanto_rendernoise.glsl): the
// same integer arithmetic, so that the random volume and the Worley feature
// points made on the GPU can be reproduced bit for bit.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	struct HashWords
	{
		uint32_t x, y, z;
	};

	HashWords HashPcg3d(uint32_t x, uint32_t y, uint32_t z);
	// The texel (x, y, z) of the random volume: four values in [0, 1).
	crossplatform::vec4 RandomTexel(int x, int y, int z);
	// l modulo a positive period, in [0, period).
	int WrapLattice(int l, int period);
	// The feature point of Worley cell (x, y, z) on a lattice of the given cells a
	// side, in cell units, as the shaders place it from a random volume of
	// randomSize a side; the cell is taken as given (not wrapped) so that
	// neighbours across the seam lie beside it.
	crossplatform::vec3 WorleyFeaturePoint(int x, int y, int z, int cells, int randomSize);
}
