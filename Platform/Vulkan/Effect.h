#pragma once
// Effects and techniques on Vulkan: the cross-platform effect with Vulkan
// passes.
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/PassOwningTechnique.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	class EffectPass;
	using EffectTechnique = crossplatform::PassOwningTechnique<EffectPass>;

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

	protected:
		// Its texture bindings are cached per context: a Reapply binds them all again.
		void InvalidateBindingsForReapply(crossplatform::DeviceContext &deviceContext) override;
	};
}
