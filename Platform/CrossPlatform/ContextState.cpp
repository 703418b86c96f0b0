#include "Platform/CrossPlatform/ContextState.h"

#include "Base/Debugger.h"

namespace vanto::crossplatform
{
	ContextState &ContextState::operator=(const ContextState &other)
	{
		posix::OutputDebugString("Warning: copying contextState is slow.\n");
		if (this == &other)
			return *this;
		computeMode = other.computeMode;
		for (int i = 0; i < 8; i++)
			viewports[i] = other.viewports[i];
		indexBuffer = other.indexBuffer;
		applyVertexBuffers = other.applyVertexBuffers;
		streamoutTargets = other.streamoutTargets;
		applyBuffers = other.applyBuffers;
		applyStructuredBuffers = other.applyStructuredBuffers;
		applyRwStructuredBuffers = other.applyRwStructuredBuffers;
		samplerStateOverrides = other.samplerStateOverrides;
		textureAssignmentMap = other.textureAssignmentMap;
		rwTextureAssignmentMap = other.rwTextureAssignmentMap;
		currentEffectPass = other.currentEffectPass;
		currentTechnique = other.currentTechnique;
		currentEffect = other.currentEffect;
		currentLayout = other.currentLayout;
		topology = other.topology;
		effectPassValid = other.effectPassValid;
		buffersValid = other.buffersValid;
		samplerStateOverridesValid = other.samplerStateOverridesValid;
		textureAssignmentMapValid = other.textureAssignmentMapValid;
		rwTextureAssignmentMapValid = other.rwTextureAssignmentMapValid;
		textureSlotsBound = other.textureSlotsBound;
		rwTextureSlotsBound = other.rwTextureSlotsBound;
		constantBufferSlotsBound = other.constantBufferSlotsBound;
		return *this;
	}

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
