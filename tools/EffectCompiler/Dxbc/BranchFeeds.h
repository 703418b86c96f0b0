#pragma once
// The loads of uniform-block values that a branch condition depends on.
//
// Lavapipe (Mesa 22.3) collects the constant-buffer words that branch and
// loop conditions read at fixed offsets, to inline them, into a table with
// room for the first few buffers only: under vkd3d a condition read from
// constant buffer 2 or above writes past that table while the pipeline is
// made, and the device crashes. The translator reads the values these loads
// give through a computed row (see SpirvToDxbc), which lavapipe does not
// collect.
#include "tools/EffectCompiler/Dxbc/SpirvModule.h"

#include <cstdint>
#include <set>

namespace vanto::dxbc
{
	// The result ids of the OpLoad instructions from Uniform-class variables
	// whose values reach the condition of an OpBranchConditional or the
	// selector of an OpSwitch: through arithmetic, composites, phis and
	// selects, through the variables they are stored in, and through function
	// parameters and return values. Texture results and the indices of access
	// chains end the search (lavapipe looks no further there either). The set
	// may hold more than the loads that matter, never fewer.
	std::set<uint32_t> FindBranchFeedingLoads(const spirv::Module &module);
}
