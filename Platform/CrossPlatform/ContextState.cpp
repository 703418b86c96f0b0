/*
 * Marks a context's bindings as stale so they are bound again, and reports assignment of a whole
 * state.
 */
#include "Platform/CrossPlatform/ContextState.h"

#include "Base/Debugger.h"

namespace vanto::crossplatform
{
	// Runs through ContextState's defaulted assignment, which assigns its base too; copy
	// construction stays silent.
	SlowAssignmentWarning &SlowAssignmentWarning::operator=(const SlowAssignmentWarning &)
	{
		os::OutputDebugString("Warning: copying contextState is slow.\n");
		return *this;
	}

	// The recorded maps are kept; flags, layout, topology and bound slots return to their initial
	// values.
	void ContextState::InvalidateState()
	{
		effectPassValid = false;
		buffersValid = false;
		textureAssignmentMapValid = false;
		rwTextureAssignmentMapValid = false;
		samplerStateOverridesValid = true;
		currentLayout = nullptr;
		topology = Topology::UNDEFINED;
		textureSlotsBound = 0;
		rwTextureSlotsBound = 0;
		constantBufferSlotsBound = 0;
	}
}
