#pragma once
// Effects on Direct3D 11: the source is found on the shader paths, turned
// into an effect of our effect runtime through the compiled-effect cache,
// and its groups, techniques and passes are built from the runtime's
// reflection. Applying a pass applies the runtime's pass on the context;
// resources are put into the effect's variables by name before it.
#include "Platform/Direct3D11/Effects11/Effects11.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"

#include <memory>
#include <vector>

namespace vanto::dx11
{
	class EffectPass : public crossplatform::EffectPass
	{
	public:
		using crossplatform::EffectPass::EffectPass;
		// The effect applies the runtime's pass itself.
		void Apply(crossplatform::DeviceContext &, bool) override {}
	};

	class EffectTechnique : public crossplatform::EffectTechnique
	{
	public:
		using crossplatform::EffectTechnique::EffectTechnique;
		~EffectTechnique() override;
		crossplatform::EffectPass *AddPass(const char *name, int index) override;
		int GetPassCount() const;
		ID3DX11EffectTechnique *Runtime() const { return static_cast<ID3DX11EffectTechnique *>(platform_technique); }
	};

	class Effect : public crossplatform::Effect
	{
	public:
		Effect() = default;
		~Effect() override;
		crossplatform::EffectTechnique *CreateTechnique() override;
		void Load(crossplatform::RenderPlatform *renderPlatform, const char *filename, const crossplatform::EffectDefines &defines = {}) override;
		crossplatform::EffectTechnique *GetTechniqueByName(const char *name) override;
		crossplatform::EffectTechnique *GetTechniqueByIndex(int index) override;
		void SetUnorderedAccessView(crossplatform::DeviceContext &deviceContext, const crossplatform::ShaderResource &res, crossplatform::Texture *t,
									int index = -1, int mip = -1) override;
		void SetUnorderedAccessView(crossplatform::DeviceContext &deviceContext, const char *name, crossplatform::Texture *t, int index = -1,
									int mip = -1) override;
		crossplatform::ShaderResource GetShaderResource(const char *name) override;
		void SetTexture(crossplatform::DeviceContext &deviceContext, const char *name, crossplatform::Texture *t, int index = -1,
						int mip = -1) override;
		void SetTexture(crossplatform::DeviceContext &deviceContext, const crossplatform::ShaderResource &res, crossplatform::Texture *t,
						int index = -1, int mip = -1) override;
		void SetSamplerState(crossplatform::DeviceContext &deviceContext, const crossplatform::ShaderResource &res,
							 crossplatform::SamplerState *s) override;
		void SetSamplerState(crossplatform::DeviceContext &deviceContext, const char *name, crossplatform::SamplerState *s) override;
		void SetConstantBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::ConstantBufferBase *s) override;
		void Apply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, const char *pass) override;
		void Apply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, int pass = 0) override;
		using crossplatform::Effect::Apply;
		void Reapply(crossplatform::DeviceContext &deviceContext) override;
		void Unapply(crossplatform::DeviceContext &deviceContext) override;
		void UnbindTextures(crossplatform::DeviceContext &deviceContext) override;

		// The runtime's constant buffer registered at that slot, or null.
		ID3DX11EffectConstantBuffer *GetConstantBufferBySlot(unsigned slot);
		ID3DX11Effect *Runtime() const { return static_cast<ID3DX11Effect *>(platformData); }
		const std::string &GetSourcePath() const { return filenameInUse; }
		// The compile flags Load chose for a source name.
		static UINT CompileFlagsFor(const std::string &sourceName);

	private:
		void ApplyCurrentPass(ID3D11DeviceContext *context, bool checked);
		// Enters the runtime's textures and read-write views as the effect's
		// declared resources, as the effect file's declarations do on the
		// other back ends: the renderers look resources up there first.
		void DeclareTextures(ID3DX11Effect &effect, UINT variableCount);

		ID3DX11EffectPass *currentRuntimePass = nullptr;
		ID3DX11EffectConstantBuffer *constantBufferSlots[32] = {};
	};
}
