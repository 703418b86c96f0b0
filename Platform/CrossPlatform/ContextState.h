#pragma once
// Bindings accumulated on a device context since the last draw. The effect
// system writes them; a back end turns them into API calls just before it
// draws or dispatches.
#include "Platform/CrossPlatform/ConstantBufferBinding.h"
#include "Platform/CrossPlatform/SlotMap.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "Platform/CrossPlatform/TextureAssignment.h"
#include "Platform/CrossPlatform/Topology.h"

#include <cstdint>
#include <map>

namespace vanto::crossplatform
{
	class Buffer;
	class PlatformStructuredBuffer;
	class SamplerState;
	class EffectPass;
	class EffectTechnique;
	class Effect;
	class Layout;

	// Assigning a whole state is a sign of a slow path: the assignment says so.
	struct SlowAssignmentWarning
	{
		SlowAssignmentWarning() = default;
		SlowAssignmentWarning(const SlowAssignmentWarning &) = default;
		SlowAssignmentWarning &operator=(const SlowAssignmentWarning &);
	};

	struct ContextState : SlowAssignmentWarning
	{
		ContextState() = default;
		ContextState(const ContextState &) = default;
		ContextState &operator=(const ContextState &) = default;

		// Set by a back end while the applied pass is a compute pass.
		bool computeMode = false;
		Viewport viewports[8];
		Buffer *indexBuffer = nullptr;
		std::map<int, Buffer *> applyVertexBuffers;
		std::map<int, const Buffer *> streamoutTargets;
		SlotMap<ConstantBufferBinding> applyBuffers;
		SlotMap<PlatformStructuredBuffer *> applyStructuredBuffers;
		SlotMap<PlatformStructuredBuffer *> applyRwStructuredBuffers;
		SlotMap<SamplerState *> samplerStateOverrides;
		SlotMap<TextureAssignment> textureAssignmentMap;
		SlotMap<TextureAssignment> rwTextureAssignmentMap;
		EffectPass *currentEffectPass = nullptr;
		EffectTechnique *currentTechnique = nullptr;
		Effect *currentEffect = nullptr;
		Layout *currentLayout = nullptr;
		// Set since the current pass was applied; UNDEFINED leaves it to the pass.
		Topology topology = Topology::UNDEFINED;
		bool effectPassValid = false;
		bool buffersValid = false;
		bool samplerStateOverridesValid = true;
		bool textureAssignmentMapValid = false;
		bool rwTextureAssignmentMapValid = false;
		uint32_t textureSlotsBound = 0;
		uint32_t rwTextureSlotsBound = 0;
		uint32_t constantBufferSlotsBound = 0;

		// A new pass was applied: everything must be bound again.
		void InvalidateState();
	};
}
