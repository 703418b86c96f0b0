#pragma once
// A loaded effect: technique groups, techniques and passes, the resources,
// samplers and render states its file declares, and the binding of
// resources by name or handle into a device context's state.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/EffectDefineOptions.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/SlotMap.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class ConstantBufferBase;
	class SamplerState;
	class RenderState;
	class Texture;
	struct DeviceContext;

	class Effect : public base::NonCopyable
	{
	public:
		Effect();

		virtual EffectTechnique *CreateTechnique() = 0;
		virtual void PostLoad(RenderPlatform *) {}
		virtual ~Effect();
		// Reads the compiled effect file; the defines are for back ends that rebuild it.
		virtual void Load(RenderPlatform *renderPlatform, const char *filename, const EffectDefines &defines = {});
		// Runs the back end's effect compiler on a source file; nothing by default.
		virtual void Compile(const char *filename) { (void)filename; }
		// A technique of the default group; techniques of named groups are reached through their group.
		virtual EffectTechnique *GetTechniqueByName(const char *name);
		virtual EffectTechnique *GetTechniqueByIndex(int index) = 0;
		virtual void SetUnorderedAccessView(DeviceContext &deviceContext, const ShaderResource &res, Texture *t, int index = -1, int mip = -1);
		virtual void SetUnorderedAccessView(DeviceContext &deviceContext, const char *name, Texture *t, int index = -1, int mip = -1);
		virtual ShaderResource GetShaderResource(const char *name);
		virtual void SetTexture(DeviceContext &deviceContext, const char *name, Texture *t, int index = -1, int mip = -1);
		virtual void SetTexture(DeviceContext &deviceContext, const ShaderResource &res, Texture *t, int index = -1, int mip = -1);
		virtual void SetSamplerState(DeviceContext &deviceContext, const ShaderResource &res, SamplerState *s);
		virtual void SetSamplerState(DeviceContext &deviceContext, const char *name, SamplerState *s);
		// Hands the buffer's contents to its platform buffer and binds it for the next Apply.
		virtual void SetConstantBuffer(DeviceContext &deviceContext, ConstantBufferBase *s);
		virtual void Apply(DeviceContext &deviceContext, EffectTechnique *technique, const char *pass);
		virtual void Apply(DeviceContext &deviceContext, EffectTechnique *technique, int pass = 0);
		virtual void Apply(DeviceContext &deviceContext, const char *techname, int pass = 0);
		virtual void Apply(DeviceContext &deviceContext, const char *techname, const char *passname);
		// Applies the current pass again, between an Apply and its Unapply, after bindings changed.
		virtual void Reapply(DeviceContext &deviceContext);
		virtual void Unapply(DeviceContext &deviceContext);
		virtual void UnbindTextures(DeviceContext &deviceContext);

		EffectTechniqueGroup *GetTechniqueGroupByName(const char *name);
		// Clears the option of each technique GetTechniqueByIndex gives, from
		// index 0 while one exists (at most 100), that clear accepts by full
		// name (every one when clear is null). The back ends answer an index
		// each in their own way, so this is not always the default group's
		// techniques.
		void ClearTechniqueOptions(TechniqueFilter clear = nullptr);
		// Finds or creates a technique; used by the file reader.
		EffectTechnique *EnsureTechniqueExists(const std::string &groupName, const std::string &techName);
		// The name under which the technique is kept in its group, or "".
		const char *GetTechniqueName(const EffectTechnique *t) const;
		// The declared resource of that name; hits are cached by the address of the name text.
		const ShaderResource *GetTextureDetails(const char *name);
		const ShaderResource *GetTextureDetailsForSlot(int slot) const;
		int GetSlot(const char *name);
		int GetDimensions(const char *name);
		ShaderResourceType GetResourceType(const char *name);
		int GetSamplerStateSlot(const char *name) const;
		const char *GetName() const { return name.c_str(); }
		const SlotMap<SamplerState *> &GetSamplerSlots() const { return samplerSlots; }
		void SetConstantBufferLinked(ConstantBufferBase *c) { linkedConstantBuffers.insert(c); }
		bool IsLinkedToConstantBuffer(ConstantBufferBase *c) const { return linkedConstantBuffers.count(c) != 0; }
		// Deletes every group and technique; back ends call it before they (re)load.
		void ClearTechniques();

		RenderPlatform *renderPlatform = nullptr;
		std::set<ConstantBufferBase *> linkedConstantBuffers;
		std::map<const char *, ShaderResource> shaderResources;
		std::unordered_map<const char *, EffectTechniqueGroup *> groupCharMap;
		std::unordered_map<std::string, ShaderResource *> textureResources; // owned
		ShaderResource *textureDetails[32] = {};
		std::unordered_map<const char *, ShaderResource *> textureCharMap;
		std::unordered_map<std::string, SamplerState *> samplerStates;		// shared with the platform's registry
		std::unordered_map<std::string, RenderState *> depthStencilStates;	// owned
		std::unordered_map<std::string, RenderState *> blendStates;			// owned
		std::unordered_map<std::string, RenderState *> rasterizerStates;	// owned
		std::unordered_map<std::string, RenderState *> rtFormatStates;		// owned
		SlotMap<SamplerState *> samplerSlots;
		std::map<std::string, EffectTechniqueGroup *> groups; // owned
		std::map<std::string, EffectTechnique *> techniques;
		std::unordered_map<const char *, EffectTechnique *> techniqueCharMap;
		std::map<int, EffectTechnique *> techniques_by_index;
		std::string name;
		std::string filenameInUse;
		int apply_count = 0;
		int currentPass = 0;
		EffectTechnique *currentTechnique = nullptr;
		void *platformData = nullptr;
		// The platform whose effect registry lists this effect; told when it is deleted.
		RenderPlatform *registry = nullptr;

	protected:
		void DeleteTextureResources();
		void DeleteRenderStates();
		// What the back end's binding caches must forget before Reapply binds the pass again.
		virtual void InvalidateBindingsForReapply(DeviceContext &deviceContext) { (void)deviceContext; }

	private:
		// The bookkeeping shared by every Apply form: one Apply per Unapply.
		void BeginApply(EffectTechnique *technique);
		void MakePassCurrent(DeviceContext &deviceContext, EffectTechnique *technique, EffectPass *pass);
	};
}
