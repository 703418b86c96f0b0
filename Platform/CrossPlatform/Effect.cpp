/*
 * Keeps an effect's techniques, resources and states, and records what callers bind into the
 * ContextState of a device context rather than issuing graphics commands itself. Names are
 * resolved to declared resources through GetTextureDetails, and the Set methods store the result
 * under its slot and mark that part of the state as no longer valid. Apply counts itself, picks a
 * pass and makes it current in the state; Unapply takes it out again, and the two must come in
 * pairs, with Reapply allowed between them. The clearing methods delete through the owning maps
 * and empty the lookup tables that alias the same objects.
 */
#include "Platform/CrossPlatform/Effect.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Texture.h"

#include <cstring>

namespace vanto::crossplatform
{
	Effect::Effect() = default;

	Effect::~Effect()
	{
		// Sampler states are not deleted anywhere in this destructor, because the platform's
		// registry shares them.
		ClearTechniques();
		VANTO_ASSERT(apply_count==0);
		if (registry)
			registry->ForgetEffect(this);
		DeleteTextureResources();
		DeleteRenderStates();
	}

	void Effect::ClearTechniques()
	{
		// The groups lead to the techniques; the other tables hold further pointers to the same
		// objects, so they are emptied and not deleted from, which would free a technique twice.
		shaderResources.clear();
		for (auto &entry : groups)
			delete entry.second;
		groups.clear();
		groupCharMap.clear();
		techniques.clear();
		techniqueCharMap.clear();
		techniques_by_index.clear();
		// A pointer kept from before the clearing would dangle, and Reapply would hand it to
		// Apply.
		currentTechnique = nullptr;
	}

	void Effect::DeleteTextureResources()
	{
		// textureResources is the owner. The slot table and the address cache point at the same
		// objects and have to be reset along with it.
		for (auto &entry : textureResources)
			delete entry.second;
		textureResources.clear();
		for (ShaderResource *&r : textureDetails)
			r = nullptr;
		textureCharMap.clear();
	}

	void Effect::DeleteRenderStates()
	{
		// The four maps have one type, so a list of their addresses lets a single loop empty them.
		// Load does not come here: states of an earlier load stay until one of the same name
		// replaces them or the effect is deleted.
		for (auto *states : {&depthStencilStates, &blendStates, &rasterizerStates, &rtFormatStates})
		{
			for (auto &entry : *states)
				delete entry.second;
			states->clear();
		}
	}

	EffectTechniqueGroup *Effect::GetTechniqueGroupByName(const char *n)
	{
		// This map compares addresses, not text. EnsureTechniqueExists enters just the default
		// group, under the null pointer, so a null name is answered here and other names normally
		// go on to the search by text.
		auto cached = groupCharMap.find(n);
		if (cached != groupCharMap.end())
			return cached->second;
		auto it = groups.find(n ? n : "");
		return it == groups.end() ? nullptr : it->second;
	}

	void Effect::ClearTechniqueOptions(TechniqueFilter clear)
	{
		ClearOptionsByIndex([this](int index) { return GetTechniqueByIndex(index); }, clear);
	}

	EffectTechnique *Effect::GetTechniqueByName(const char *n)
	{
		// The default group is the one EnsureTechniqueExists puts in this map, so an effect with
		// named groups alone gives null here.
		if (groupCharMap.empty())
			return nullptr;
		EffectTechniqueGroup *group = groupCharMap.begin()->second;
		return group ? group->GetTechniqueByName(n) : nullptr;
	}

	EffectTechnique *Effect::EnsureTechniqueExists(const std::string &groupName, const std::string &techName)
	{
		// Indexing creates a null entry for a new group name, and the reference lets the new group
		// be stored straight into it. The group stays even if CreateTechnique then returns null.
		EffectTechniqueGroup *&group = groups[groupName];
		if (!group)
		{
			group = new EffectTechniqueGroup;
			if (groupName.empty())
				groupCharMap[nullptr] = group;
		}
		auto existing = group->techniques.find(techName);
		if (existing != group->techniques.end())
			return existing->second;
		EffectTechnique *technique = CreateTechnique();
		if (!technique)
			return nullptr;
		// The index is the group's size before insertion, so techniques are numbered from 0 in the
		// order of their creation within the group.
		int index = int(group->techniques.size());
		group->techniques[techName] = technique;
		group->techniques_by_index[index] = technique;
		// Technique "clear" of group "sky" is listed as "sky::clear"; in the default group it is
		// plain "clear". The group's own map uses the short name in both cases.
		std::string fullName = groupName.empty() ? techName : groupName + "::" + techName;
		techniques[fullName] = technique;
		techniques_by_index[index] = technique;
		technique->name = fullName;
		return technique;
	}

	const char *Effect::GetTechniqueName(const EffectTechnique *t) const
	{
		// Compares pointers and returns the short name without the group's prefix. The text
		// belongs to the map's key, so it lasts only as long as the entry.
		for (const auto &g : groups)
			for (const auto &entry : g.second->techniques)
				if (entry.second == t)
					return entry.first.c_str();
		return "";
	}

	const ShaderResource *Effect::GetTextureDetails(const char *n)
	{
		if (!n)
			return nullptr;
		// Since the key is the address, the caller's text must keep its content at that address
		// while the cache lives; string literals do.
		auto cached = textureCharMap.find(n);
		if (cached != textureCharMap.end())
			return cached->second;
		for (const auto &entry : textureResources)
		{
			if (std::strcmp(entry.first.c_str(), n) == 0)
			{
				textureCharMap[n] = entry.second;
				return entry.second;
			}
		}
		// A miss is not cached, so a resource declared later under this name is still found.
		return nullptr;
	}

	const ShaderResource *Effect::GetTextureDetailsForSlot(int slot) const
	{
		// The bounds match the 32 entries of textureDetails. The file reader enters read-only
		// textures there, so read-write textures and samplers are not found by slot.
		if (slot < 0 || slot >= 32)
			return nullptr;
		return textureDetails[slot];
	}

	int Effect::GetSlot(const char *n)
	{
		const ShaderResource *r = GetTextureDetails(n);
		return r ? r->slot : -1;
	}

	int Effect::GetDimensions(const char *n)
	{
		const ShaderResource *r = GetTextureDetails(n);
		return r ? r->dimensions : -1;
	}

	ShaderResourceType Effect::GetResourceType(const char *n)
	{
		const ShaderResource *r = GetTextureDetails(n);
		return r ? r->shaderResourceType : SRT_UNKNOWN;
	}

	int Effect::GetSamplerStateSlot(const char *n) const
	{
		if (!n)
			return -1;
		auto it = samplerStates.find(n);
		// A sampler declared while loading without a platform is stored as null and counts as
		// unknown here.
		if (it == samplerStates.end() || !it->second)
			return -1;
		return it->second->default_slot;
	}

	ShaderResource Effect::GetShaderResource(const char *n)
	{
		ShaderResource res;
		// Declared resources come first. The reader enters samplers among them too, so a declared
		// sampler is normally answered here and the search in samplerStates is a fallback.
		if (const ShaderResource *r = GetTextureDetails(n))
		{
			res.slot = r->slot;
			res.dimensions = r->dimensions;
			res.shaderResourceType = r->shaderResourceType;
			res.platform_shader_resource = nullptr;
			res.valid = true;
			res.name = n;
			return res;
		}
		int samplerSlot = GetSamplerStateSlot(n);
		if (samplerSlot >= 0)
		{
			res.slot = samplerSlot;
			res.shaderResourceType = SRT_SAMPLER;
			res.platform_shader_resource = nullptr;
			res.name = n;
			res.valid = false;
			return res;
		}
		VANTO_WARN << "Invalid Shader resource name: " << (n ? n : "") << std::endl;
		return res;
	}

	void Effect::SetTexture(DeviceContext &deviceContext, const ShaderResource &res, Texture *t, int index, int mip)
	{
		if (!res.valid)
			return;
		// A null texture passes and is recorded as null, whereas an invalid one is refused and the
		// slot keeps its earlier binding. The form that takes a name records null for an invalid
		// texture instead.
		if (t && !t->IsValid())
		{
			VANTO_BREAK_ONCE("Invalid texture applied");
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		// The initialiser takes mip before index, the reverse of this method's parameters.
		state.textureAssignmentMap[SlotIndex(res.slot)] = TextureAssignment{t, res.dimensions, false, mip, index, int(res.shaderResourceType)};
		state.textureAssignmentMapValid = false;
	}

	void Effect::SetTexture(DeviceContext &deviceContext, const char *n, Texture *t, int index, int mip)
	{
		int slot = GetSlot(n);
		if (slot < 0)
		{
			VANTO_WARN_ONCE << "Didn't find Texture " << (n ? n : "") << std::endl;
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.textureAssignmentMap[SlotIndex(slot)] =
			TextureAssignment{(t && t->IsValid()) ? t : nullptr, GetDimensions(n), false, mip, index, int(GetResourceType(n))};
		state.textureAssignmentMapValid = false;
	}

	void Effect::SetUnorderedAccessView(DeviceContext &deviceContext, const ShaderResource &res, Texture *t, int index, int mip)
	{
		if (!res.valid)
			return;
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		// The third value, true here and false in SetTexture, marks a read-write binding, and the
		// entry goes to a separate map from plain textures.
		state.rwTextureAssignmentMap[SlotIndex(res.slot)] =
			TextureAssignment{(t && t->IsValid()) ? t : nullptr, res.dimensions, true, mip, index, int(res.shaderResourceType)};
		state.rwTextureAssignmentMapValid = false;
	}

	void Effect::SetUnorderedAccessView(DeviceContext &deviceContext, const char *n, Texture *t, int index, int mip)
	{
		const ShaderResource *r = GetTextureDetails(n);
		if (!r)
		{
			VANTO_WARN << "Didn't find UAV " << (n ? n : "") << std::endl;
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.rwTextureAssignmentMap[SlotIndex(r->slot)] = TextureAssignment{t, r->dimensions, true, mip, index, int(r->shaderResourceType)};
		state.rwTextureAssignmentMapValid = false;
	}

	void Effect::SetSamplerState(DeviceContext &deviceContext, const ShaderResource &res, SamplerState *s)
	{
		// A negative slot is the handle of an unknown name, already reported.
		if (res.slot > 128 || res.slot < 0)
			return;
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.samplerStateOverrides[res.slot] = s;
		state.samplerStateOverridesValid = false;
	}

	void Effect::SetSamplerState(DeviceContext &deviceContext, const char *n, SamplerState *s)
	{
		// An unknown name has been warned about by GetShaderResource; its handle is then dropped
		// by the slot test in the other form.
		SetSamplerState(deviceContext, GetShaderResource(n), s);
	}

	void Effect::SetConstantBuffer(DeviceContext &deviceContext, ConstantBufferBase *s)
	{
		if (!s)
			return;
		// The contents are handed over at this moment, so later changes to the buffer need another
		// call. The buffer itself is recorded by pointer even when it has no platform buffer.
		PlatformConstantBuffer *p = s->GetPlatformConstantBuffer();
		if (p)
			p->Apply(deviceContext, size_t(s->GetSize()), s->GetAddr());
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.applyBuffers[s->GetIndex()] = s;
		state.buffersValid = false;
		if (p)
			p->changed = true;
	}

	void Effect::Reapply(DeviceContext &deviceContext)
	{
		if (apply_count != 1)
		{
			VANTO_WARN << "Effect::Reapply can only be called after Apply and before Unapply. Effect: " << name << std::endl;
			// The flag is static, so the debugger is stopped once in the whole run, while the
			// warning above appears on every misuse.
			static bool broke = false;
			if (!broke)
				base::detail::BreakIfDebugging();
			broke = true;
		}
		// Brings the count from 1 back to 0, since BeginApply reports anything else as a missing
		// Unapply.
		apply_count--;
		InvalidateBindingsForReapply(deviceContext);
		// The qualified name calls this class's own version and bypasses a back end's override.
		Effect::Apply(deviceContext, currentTechnique, currentPass);
	}

	void Effect::BeginApply(EffectTechnique *technique)
	{
		if (apply_count != 0)
		{
			VANTO_BREAK("Effect::Apply without a corresponding Unapply!");
			// After a mismatch the count starts afresh, so one missing Unapply is reported once
			// and not at each later Apply.
			apply_count = 0;
		}
		apply_count++;
		currentTechnique = technique;
	}

	void Effect::MakePassCurrent(DeviceContext &deviceContext, EffectTechnique *technique, EffectPass *p)
	{
		// BeginApply has already counted this Apply, so Unapply is still due although the state
		// was left as it was.
		if (!p)
		{
			VANTO_BREAK("No pass found");
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		// Invalidation comes before the new pass, technique and effect are written.
		state.InvalidateState();
		state.currentEffectPass = p;
		state.currentTechnique = technique;
		state.currentEffect = this;
	}

	void Effect::Apply(DeviceContext &deviceContext, EffectTechnique *technique, int pass)
	{
		BeginApply(technique);
		if (technique)
			MakePassCurrent(deviceContext, technique, technique->GetPass(pass < 0 ? 0 : pass));
		// The value is kept as given, even when negative; Reapply passes it back and it is mapped
		// to pass 0 again.
		currentPass = pass;
	}

	void Effect::Apply(DeviceContext &deviceContext, EffectTechnique *technique, const char *passname)
	{
		BeginApply(technique);
		if (technique)
			MakePassCurrent(deviceContext, technique, passname ? technique->GetPass(passname) : technique->GetPass(0));
	}

	void Effect::Apply(DeviceContext &deviceContext, const char *techname, int pass)
	{
		Apply(deviceContext, GetTechniqueByName(techname), pass);
	}

	void Effect::Apply(DeviceContext &deviceContext, const char *techname, const char *passname)
	{
		Apply(deviceContext, GetTechniqueByName(techname), passname);
	}

	void Effect::Unapply(DeviceContext &deviceContext)
	{
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.currentEffectPass = nullptr;
		state.currentEffect = nullptr;
		if (apply_count <= 0)
			VANTO_BREAK("Effect::Unapply without a corresponding Apply!");
		else if (apply_count > 1)
			VANTO_BREAK("Effect::Apply has been called too many times!");
		// The count goes down in the faulty cases as well. An Unapply without an Apply leaves -1,
		// which the next BeginApply reports and resets.
		apply_count--;
		currentTechnique = nullptr;
	}

	void Effect::UnbindTextures(DeviceContext &deviceContext)
	{
		if (!renderPlatform)
			return;
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		// Beyond textures, this drops vertex buffers, stream-out targets, structured and constant
		// buffers and sampler overrides, so whatever the next draw needs has to be set again.
		state.applyVertexBuffers.clear();
		state.InvalidateState();
		state.streamoutTargets.clear();
		state.applyRwStructuredBuffers.reset();
		state.applyStructuredBuffers.reset();
		state.samplerStateOverrides.reset();
		state.textureAssignmentMap.reset();
		state.rwTextureAssignmentMap.reset();
		state.applyBuffers.reset();
	}
}
