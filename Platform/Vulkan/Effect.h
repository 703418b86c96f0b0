#pragma once
// Effects and techniques on Vulkan: the cross-platform effect with Vulkan
// passes, and constant buffers that take their data when they are set.
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectTechnique.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	class EffectTechnique : public crossplatform::EffectTechnique
	{
	public:
		using crossplatform::EffectTechnique::EffectTechnique;
		crossplatform::EffectPass *AddPass(const char *name, int index) override;

	private:
		// Every pass made, also those a later pass replaced under its name or index.
		std::vector<std::unique_ptr<crossplatform::EffectPass>> owned;
	};

	class Effect : public crossplatform::Effect
	{
	public:
		// Rebuilds the effect through the effect compiler when the platform's
		// build mode asks for it and VANTO is set, then reads the compiled file.
		void Load(crossplatform::RenderPlatform *renderPlatform, const char *filename, const crossplatform::EffectDefines &defines = {}) override;
		// Runs the compiler; false when a rebuild was wanted and failed.
		static bool RebuildEffect(crossplatform::RenderPlatform *renderPlatform, const char *filename);
		// Compiles a source found on the platform's shader paths (".ekt" is
		// added to a name without a dot) into its compiled-shader folder.
		void Compile(const char *filename) override;
		// The engine source root Compile uses when VANTO is not set.
		static void SetDefaultSourceRoot(const std::string &root);
		crossplatform::EffectTechnique *CreateTechnique() override;
		crossplatform::EffectTechnique *GetTechniqueByIndex(int index) override;
		void SetConstantBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::ConstantBufferBase *s) override;
		void Reapply(crossplatform::DeviceContext &deviceContext) override;
	};
}
