#pragma once
// An effect on Direct3D 12: parsed from its compiled effect file (rebuilt
// first when the engine source root is known), its passes' slot masks taken
// from their DXBC, and a shader-visible sampler heap with the samplers the
// file declares, which draws take as their sampler table.
#include "Platform/Direct3D12/Heap.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/PassOwningTechnique.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::dx12
{
	class EffectPass;
	using EffectTechnique = crossplatform::PassOwningTechnique<EffectPass>;

	class Effect : public crossplatform::Effect
	{
	public:
		static constexpr int kSamplerSlots = 16;

		~Effect() override;
		void Load(crossplatform::RenderPlatform *renderPlatform, const char *filename, const crossplatform::EffectDefines &defines = {}) override;
		void PostLoad(crossplatform::RenderPlatform *renderPlatform) override;
		crossplatform::EffectTechnique *CreateTechnique() override;
		crossplatform::EffectTechnique *GetTechniqueByName(const char *name) override;
		crossplatform::EffectTechnique *GetTechniqueByIndex(int index) override;

		// Runs the effect compiler on the effect's source when the build
		// mode and VANTO ask for it (nothing otherwise).
		static void Rebuild(crossplatform::RenderPlatform *renderPlatform, const char *filename);
		Heap *GetSamplerHeap() const { return samplerHeap.get(); }

	private:
		void FillSamplerHeap(const char *filename);
		void ReleasePipelineStates();
		std::unique_ptr<Heap> samplerHeap;
	};
}
