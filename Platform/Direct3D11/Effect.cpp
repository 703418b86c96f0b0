/*
 * Builds technique and pass objects from a compiled effect and drives that effect on a Direct3D 11
 * context. Load compiles or fetches the runtime effect and mirrors its groups, techniques, passes
 * and textures; the lookups then answer from those maps and ask the runtime on a miss. Textures,
 * samplers and buffers set on an effect land in the runtime's variables, and reach the context
 * when a pass is applied. The expected order is Load, set resources, Apply, optional changes
 * followed by Reapply, then Unapply. currentTechnique and currentRuntimePass carry the active pass
 * between these calls, and Unapply clears both.
 */
#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/NativeHandles.h"

#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/CreateEffect.h"
#include "Platform/Direct3D11/PlatformConstantBuffer.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Texture.h"

#include <cstdio>
#include <iostream>

namespace vanto::dx11
{
	namespace
	{
		// A failed result is only written to the error stream and offered to a debugger; the
		// caller is not told, and carries on as after a success.
		void CheckApply(HRESULT hr)
		{
			if (FAILED(hr))
			{
				std::cerr << __FILE__ << "(" << __LINE__ << "): error B0001: V_CHECK error, return value is " << GetSystemErrorText(hr) << std::endl;
				base::detail::BreakIfDebugging();
			}
		}

		// Formats the message the way the printf-style texts of the reports read.
		template <typename... Args>
		std::string Format(const char *format, Args... args)
		{
			// snprintf cuts a longer message at 511 characters and still ends it with a zero.
			// Arguments go through C varargs, so strings must be passed as c_str(), not as
			// std::string.
			char text[512];
			std::snprintf(text, sizeof(text), format, args...);
			return text;
		}
	}

	// Passes are deleted through the index map, which holds one entry for each pass; the name map
	// points to the same objects, so deleting through both would free them twice.
	EffectTechnique::~EffectTechnique()
	{
		for (auto &[index, pass] : passes_by_index)
			delete pass;
		passes_by_index.clear();
		passes_by_name.clear();
	}

	// The technique owns the pass it returns. That pointer lasts until the technique is destroyed
	// or another pass is added at the same index.
	crossplatform::EffectPass *EffectTechnique::AddPass(const char *passName, int index)
	{
		auto *pass = new EffectPass(renderPlatform, this);
		// The name has to be set before the maps are filled, since pass->name is their key.
		pass->SetName(passName);
		// A pass entered twice at one index replaces the first.
		if (auto it = passes_by_index.find(index); it != passes_by_index.end())
		{
			// The old pass may be listed under a different name from the new one, so its entries
			// are found by pointer, and removed before the object is deleted.
			for (auto n = passes_by_name.begin(); n != passes_by_name.end();)
				n = n->second == it->second ? passes_by_name.erase(n) : std::next(n);
			delete it->second;
		}
		passes_by_index[index] = pass;
		passes_by_name[pass->name] = pass;
		passIndexByName[pass->name] = index;
		return pass;
	}

	// Asks the runtime rather than counting the maps, so a technique wrapped by a later lookup,
	// which has had no AddPass calls, still gives its true count. Without a runtime technique the
	// count is 0.
	int EffectTechnique::GetPassCount() const
	{
		D3DX11_TECHNIQUE_DESC desc = {};
		if (!Runtime() || FAILED(Runtime()->GetDesc(&desc)))
			return 0;
		return int(desc.Passes);
	}

	Effect::~Effect()
	{
		// The technique objects hold plain pointers into the runtime effect, so they go before it
		// is released.
		ClearTechniques();
		if (ID3DX11Effect *e = Runtime())
			e->Release();
		platformData = nullptr;
	}

	crossplatform::EffectTechnique *Effect::CreateTechnique()
	{
		return new EffectTechnique(renderPlatform, this);
	}

	// The test is on the start of the name: "atmospherics.fx" skips optimization, while
	// "my_atmospherics.fx" gets level 3. A directory in front of the name would also prevent the
	// match.
	UINT Effect::CompileFlagsFor(const std::string &sourceName)
	{
		if (sourceName.rfind("atmospherics", 0) == 0 || sourceName.rfind("spherical_harmonics", 0) == 0)
			return kSkipOptimization;
		return kOptimizationLevel3;
	}

	// Can be called again on the same object: the previous runtime effect is released first, even
	// when the platform is null, which leaves the effect empty. A failed compile also ends with no
	// runtime, techniques or declared textures.
	void Effect::Load(crossplatform::RenderPlatform *r, const char *filename, const crossplatform::EffectDefines &defines)
	{
		for (int i = 0; i < 16; ++i)
			constantBufferSlots[i] = nullptr;
		if (ID3DX11Effect *e = Runtime())
			e->Release();
		platformData = nullptr;
		currentRuntimePass = nullptr;
		renderPlatform = r;
		if (!r)
			return;
		const std::string given = filename ? filename : "";
		const std::vector<std::string> paths = r->GetShaderPathsList();
		base::FileLoader *loader = base::GetFileLoader();
		// Gives back the name actually searched for, with the extension added, because the later
		// steps need that name. Without a file loader the index is -2, which counts as not found.
		const auto find = [&](std::string candidate, int &found) {
			if (candidate.find('.') == std::string::npos)
				candidate += ".fx";
			found = loader ? loader->FindIndexInPaths(candidate.c_str(), paths) : -2;
			return candidate;
		};
		int index = -2;
		std::string sourceName = find(given, index);
		// Second try with the other extension: "sky" is looked for as "sky.fx", then as "sky.ekt".
		// A name that already has a dot is searched for unchanged both times.
		if (index < 0 || size_t(index) >= paths.size())
		{
			sourceName = given.find('.') == std::string::npos ? given + ".ekt" : given;
			index = loader ? loader->FindIndexInPaths(sourceName.c_str(), paths) : -2;
		}
		// Path and name are joined with no separator between them, so a search path has to end
		// with its own. A source that was not found keeps its bare name.
		filenameInUse = index >= 0 && size_t(index) < paths.size() ? paths[size_t(index)] + sourceName : sourceName;

		EffectDefineMap defineMap;
		for (const auto &[key, value] : defines)
			defineMap[key] = value;
		// Stays null if no effect could be made, which the checks below rely on.
		ID3DX11Effect *effect = nullptr;
		CreateEffect(static_cast<ID3D11Device *>(r->AsD3D11Device()), &effect, sourceName.c_str(), defineMap, CompileFlagsFor(sourceName),
					 r->GetShaderBuildMode(), paths, r->GetShaderBinaryPath());
		if (effect)
			effect->BookMemory(r->GetMemoryInterface());
		platformData = effect;

		// The groups, techniques and cached lookups of an earlier load refer
		// to the effect just released: they go with it.
		ClearTechniques();
		DeleteTextureResources();
		if (!effect)
			return;
		D3DX11_EFFECT_DESC desc = {};
		effect->GetDesc(&desc);
		DeclareTextures(*effect, desc.GlobalVariables);
		for (UINT g = 0; g < desc.Groups; ++g)
		{
			ID3DX11EffectGroup *group = effect->GetGroupByIndex(g);
			D3DX11_GROUP_DESC gd = {};
			group->GetDesc(&gd);
			auto *techniqueGroup = new crossplatform::EffectTechniqueGroup;
			// A group without a name is stored under the empty string, the group that
			// GetTechniqueByName and GetTechniqueByIndex search.
			groups[gd.Name ? gd.Name : ""] = techniqueGroup;
			for (UINT t = 0; t < gd.Techniques; ++t)
			{
				ID3DX11EffectTechnique *runtime = group->GetTechniqueByIndex(t);
				D3DX11_TECHNIQUE_DESC td = {};
				runtime->GetDesc(&td);
				auto *technique = new EffectTechnique(r, this);
				technique->name = td.Name ? td.Name : "";
				techniqueGroup->techniques[technique->name] = technique;
				// The index counts within this group, so two groups can both have a technique 0.
				techniqueGroup->techniques_by_index[int(t)] = technique;
				technique->platform_technique = runtime;
				for (UINT p = 0; p < td.Passes; ++p)
				{
					D3DX11_PASS_DESC pd = {};
					runtime->GetPassByIndex(p)->GetDesc(&pd);
					// Passes keep the runtime's numbering, so an index means the same pass here
					// and in the runtime's GetPassByIndex.
					technique->AddPass(pd.Name, int(p));
				}
			}
		}
	}

	// Other variables, such as samplers and plain values, are skipped. The records are read from
	// reflection alone, so they exist before any texture is set.
	void Effect::DeclareTextures(ID3DX11Effect &effect, UINT variableCount)
	{
		for (UINT v = 0; v < variableCount; ++v)
		{
			ID3DX11EffectVariable *var = effect.GetVariableByIndex(v);
			const bool readWrite = var->AsUnorderedAccessView()->IsValid();
			if (!readWrite && !var->AsShaderResource()->IsValid())
				continue;
			D3DX11_EFFECT_TYPE_DESC type = {};
			var->GetType()->GetDesc(&type);
			auto *res = new crossplatform::ShaderResource;
			res->name = var->name;
			res->shaderResourceType = ToShaderResourceType(type.Type);
			res->dimensions = (res->shaderResourceType & crossplatform::SRT_TEXTURE_3D) ? 3 : 2;
			// Read-write views are numbered separately from textures in Direct3D, so u2 and t2 can
			// both exist. The offset keeps their slots apart in the records.
			res->slot = int(var->bindPoint) + (readWrite ? crossplatform::bindings::kReadWriteSlotOffset : 0);
			// Frees an earlier record of the same name; for a new name the map yields null, and
			// deleting null does nothing.
			delete textureResources[var->name];
			textureResources[var->name] = res;
			// This table shares the record with textureResources and lists read-only textures by
			// their plain bind point, below 32.
			if (!readWrite && var->bindPoint < 32)
				textureDetails[var->bindPoint] = res;
		}
	}

	// Searches the cache, then the unnamed group, then the whole runtime effect. A technique found
	// only in the runtime is wrapped once and entered in all three maps, so later calls return the
	// same object. Null means no such technique.
	crossplatform::EffectTechnique *Effect::GetTechniqueByName(const char *techniqueName)
	{
		if (auto it = techniqueCharMap.find(techniqueName); it != techniqueCharMap.end())
			return it->second;
		crossplatform::EffectTechniqueGroup *group = groups[""];
		if (!group || !techniqueName)
			return nullptr;
		if (auto it = group->techniques.find(techniqueName); it != group->techniques.end())
		{
			techniqueCharMap[techniqueName] = it->second;
			return it->second;
		}
		ID3DX11Effect *effect = Runtime();
		if (!effect)
			return nullptr;
		ID3DX11EffectTechnique *runtime = effect->GetTechniqueByName(techniqueName);
		// The runtime answers an unknown name with an invalid object rather than null, so validity
		// is what has to be tested.
		if (!runtime->IsValid())
		{
			VANTO_WARN << "Invalid Effect technique " << techniqueName << " in effect " << name << std::endl;
			if (!filenameInUse.empty())
				std::cerr << filenameInUse << "(0): warning B0001: See effect file." << std::endl;
			return nullptr;
		}
		auto *technique = new EffectTechnique(renderPlatform, this);
		technique->platform_technique = runtime;
		techniques[techniqueName] = technique;
		techniqueCharMap[techniqueName] = technique;
		group->techniques[techniqueName] = technique;
		return technique;
	}

	crossplatform::EffectTechnique *Effect::GetTechniqueByIndex(int index)
	{
		if (auto it = techniques_by_index.find(index); it != techniques_by_index.end())
			return it->second;
		crossplatform::EffectTechniqueGroup *group = groups[""];
		if (!group)
			return nullptr;
		// Here the index is a position in the unnamed group; only if that has no such entry is it
		// taken as the runtime effect's own technique index.
		if (auto it = group->techniques_by_index.find(index); it != group->techniques_by_index.end())
			return it->second;
		ID3DX11Effect *effect = Runtime();
		if (!effect || index < 0)
			return nullptr;
		ID3DX11EffectTechnique *runtime = effect->GetTechniqueByIndex(UINT(index));
		if (!runtime->IsValid())
			return nullptr;
		D3DX11_TECHNIQUE_DESC td = {};
		runtime->GetDesc(&td);
		const std::string techniqueName = td.Name ? td.Name : "";
		// The technique may have been wrapped already by a lookup by name; reusing that object
		// keeps one wrapper for it.
		if (auto it = techniques.find(techniqueName); it != techniques.end())
		{
			techniques_by_index[index] = it->second;
			return it->second;
		}
		auto *technique = new EffectTechnique(renderPlatform, this);
		technique->platform_technique = runtime;
		techniques[techniqueName] = technique;
		techniques_by_index[index] = technique;
		group->techniques[techniqueName] = technique;
		group->techniques_by_index[index] = technique;
		return technique;
	}

	// The result is a copy, but it points at a variable of the current runtime effect, so a caller
	// that keeps it has to look it up again after the next Load.
	crossplatform::ShaderResource Effect::GetShaderResource(const char *variableName)
	{
		if (auto it = shaderResources.find(variableName); it != shaderResources.end())
			return it->second;
		// The entry is made before anything is checked, so a failed lookup is remembered too: the
		// warning comes once for a name, and later calls return the invalid record directly.
		crossplatform::ShaderResource &res = shaderResources[variableName];
		res.platform_shader_resource = nullptr;
		res.valid = false;
		ID3DX11Effect *effect = Runtime();
		if (!effect)
		{
			VANTO_WARN << "Invalid effect " << std::endl;
			return res;
		}
		ID3DX11EffectVariable *var = effect->GetVariableByName(variableName);
		if (!var->IsValid())
		{
			VANTO_WARN << "VANTO_ASSERT_WARN failed : var->IsValid()!=0 Invalid shader variable " << (variableName ? variableName : "") << std::endl;
			return res;
		}
		D3DX11_EFFECT_TYPE_DESC type = {};
		var->GetType()->GetDesc(&type);
		res.shaderResourceType = ToShaderResourceType(type.Type);
		// The slot is a running number, not the shader's register: the new entry is already
		// counted, so the third name looked up gets 3.
		res.slot = int(shaderResources.size());
		if (var->AsShaderResource()->IsValid())
			res.platform_shader_resource = var->AsShaderResource();
		else if (var->AsUnorderedAccessView()->IsValid())
		{
			// Marks a read-write view, so the third name looked up gets 1003 instead of 3.
			// SetUnorderedAccessView takes the 1000 off again.
			res.slot += 1000;
			res.platform_shader_resource = var->AsUnorderedAccessView();
		}
		else if (var->AsSampler()->IsValid())
			res.platform_shader_resource = var->AsSampler();
		else
			return res;
		res.valid = true;
		return res;
	}

	// An invalid record is ignored silently, so setting a texture that the shader does not have
	// costs nothing. A null texture clears the variable.
	void Effect::SetTexture(crossplatform::DeviceContext &deviceContext, const crossplatform::ShaderResource &res, crossplatform::Texture *t,
							int index, int mip)
	{
		if (!res.valid)
			return;
		auto *var = static_cast<ID3DX11EffectVariable *>(res.platform_shader_resource);
		if (var && var->IsValid())
		{
			// The resource type goes along so that the texture can choose a view that fits the
			// shader's declaration. The context sees the change at the next application of a pass.
			var->AsShaderResource()->SetResource(
				t ? static_cast<ID3D11ShaderResourceView *>(t->AsD3D11ShaderResourceView(int(res.shaderResourceType), index, mip)) : nullptr);
			crossplatform::Effect::SetTexture(deviceContext, res, t, index, mip);
		}
		else
			VANTO_BREAK_ONCE("Invalid shader texture ");
	}

	void Effect::SetTexture(crossplatform::DeviceContext &deviceContext, const char *textureName, crossplatform::Texture *t, int index, int mip)
	{
		if (!Runtime())
		{
			VANTO_WARN << "Invalid effect " << std::endl;
			return;
		}
		// By name, as the base binds by name: a texture not made yet binds
		// nothing, without the warning the record form gives.
		SetTexture(deviceContext, GetShaderResource(textureName), t && t->IsValid() ? t : nullptr, index, mip);
	}

	void Effect::SetUnorderedAccessView(crossplatform::DeviceContext &deviceContext, const crossplatform::ShaderResource &res,
										crossplatform::Texture *t, int index, int mip)
	{
		if (!Runtime())
		{
			VANTO_WARN_ONCE << "Invalid effect " << std::endl;
			return;
		}
		auto *var = static_cast<ID3DX11EffectVariable *>(res.platform_shader_resource);
		if (!var)
		{
			VANTO_WARN_ONCE << "Invalid Resource " << std::endl;
			return;
		}
		// Stays null for a null texture or a missing view, and is set all the same, so the view of
		// an earlier call does not remain in the variable.
		ID3D11UnorderedAccessView *view = nullptr;
		if (t)
		{
			view = static_cast<ID3D11UnorderedAccessView *>(t->AsD3D11UnorderedAccessView(index, mip));
			if (!view)
				VANTO_WARN_ONCE << "Unordered access view not found." << std::endl;
		}
		var->AsUnorderedAccessView()->SetUnorderedAccessView(view);
		// The caller's record is const, so the slot is corrected on a copy: 1003 is passed to the
		// base as 3, and a slot below 1000 as it is.
		crossplatform::ShaderResource recorded = res;
		if (recorded.slot >= 1000)
			recorded.slot -= 1000;
		crossplatform::Effect::SetUnorderedAccessView(deviceContext, recorded, t, index, mip);
	}

	void Effect::SetUnorderedAccessView(crossplatform::DeviceContext &deviceContext, const char *viewName, crossplatform::Texture *t, int index,
										int mip)
	{
		SetUnorderedAccessView(deviceContext, GetShaderResource(viewName), t, index, mip);
	}

	void Effect::SetSamplerState(crossplatform::DeviceContext &, const char *samplerName, crossplatform::SamplerState *s)
	{
		ID3DX11Effect *effect = Runtime();
		if (!effect)
		{
			VANTO_WARN << "Invalid effect " << std::endl;
			return;
		}
		// A null sampler leaves the variable as it was, unlike a null texture, which clears it.
		if (s)
			effect->GetVariableByName(samplerName)->AsSampler()->SetSampler(0, static_cast<ID3D11SamplerState *>(s->AsD3D11SamplerState()));
	}

	void Effect::SetSamplerState(crossplatform::DeviceContext &, const crossplatform::ShaderResource &res, crossplatform::SamplerState *s)
	{
		if (!Runtime())
		{
			VANTO_WARN << "Invalid effect " << std::endl;
			return;
		}
		auto *var = static_cast<ID3DX11EffectVariable *>(res.platform_shader_resource);
		if (s && var)
			var->AsSampler()->SetSampler(0, static_cast<ID3D11SamplerState *>(s->AsD3D11SamplerState()));
	}

	// The slot is the register given explicitly in the shader, not the buffer's position in the
	// effect. A null result is not remembered, since null in the table means not looked up yet, so
	// such a slot is searched again on each call.
	ID3DX11EffectConstantBuffer *Effect::GetConstantBufferBySlot(unsigned slot)
	{
		if (slot < 32 && constantBufferSlots[slot])
			return constantBufferSlots[slot];
		ID3DX11Effect *effect = Runtime();
		if (!effect)
			return nullptr;
		ID3DX11EffectConstantBuffer *found = nullptr;
		std::string foundName;
		// Runs over buffer positions, not slots; positions past the last buffer give invalid
		// objects, which are skipped.
		for (UINT i = 0; i < 32; ++i)
		{
			ID3DX11EffectConstantBuffer *cb = effect->GetConstantBufferByIndex(i);
			if (!cb->IsValid())
				continue;
			D3DX11_EFFECT_VARIABLE_DESC desc = {};
			cb->GetDesc(&desc);
			if (desc.ExplicitBindPoint != slot)
				continue;
			const std::string cbName = desc.Name ? desc.Name : "unknown";
			if (found)
			{
				VANTO_WARN << "Constant buffer slot " << slot << " used twice in effect " << name << ", for " << foundName << " and " << cbName
						   << std::endl;
				VANTO_BREAK_ONCE("Constant buffer slot used more than once");
				// Two buffers on one slot make the choice ambiguous, so neither is returned and
				// SetConstantBuffer falls back to the name.
				return nullptr;
			}
			found = cb;
			foundName = cbName;
		}
		if (slot < 32)
			constantBufferSlots[slot] = found;
		return found;
	}

	void Effect::SetConstantBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::ConstantBufferBase *s)
	{
		ID3DX11Effect *effect = Runtime();
		if (!effect || !s)
			return;
		// A negative index means that the buffer has no slot and is found by its default name
		// alone; the name also serves when the slot gives nothing.
		ID3DX11EffectConstantBuffer *cb = s->GetIndex() >= 0 ? GetConstantBufferBySlot(unsigned(s->GetIndex())) : nullptr;
		if (!cb)
			cb = effect->GetConstantBufferByName(s->defaultName.c_str());
		auto *platformBuffer = static_cast<PlatformConstantBuffer *>(s->GetPlatformConstantBuffer());
		if (!cb || !cb->IsValid() || !platformBuffer)
		{
			VANTO_WARN_ONCE << "Bad constant buffer in shader" << std::endl;
			return;
		}
		platformBuffer->Apply(deviceContext, size_t(s->GetSize()), s->GetAddr());
		cb->SetConstantBuffer(platformBuffer->GetD3D11Buffer());
		// With a pass already active, setting the variable alone would not reach the context, so
		// the pass is applied again. Before Apply there is nothing to refresh.
		if (currentTechnique && currentRuntimePass)
			CheckApply(currentRuntimePass->Apply(0, ContextOf(deviceContext)));
	}

	// A null pass name selects pass 0. An invalid technique returns before the base class's Apply,
	// while a null technique or an invalid pass still goes on to it.
	void Effect::Apply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, const char *pass)
	{
		crossplatform::ContextState &state = crossplatform::RenderPlatform::GetContextState(deviceContext);
		// Invalidation comes first, so that the technique and effect recorded next are what the
		// context state holds afterwards.
		state.InvalidateState();
		state.currentTechnique = technique;
		state.currentEffect = this;
		currentTechnique = technique;
		if (!technique)
			VANTO_BREAK_ONCE(Format("NULL technique sent to Effect::Apply for shader %s\n", name.c_str()));
		else
		{
			auto *runtime = static_cast<EffectTechnique *>(technique)->Runtime();
			if (!runtime || !runtime->IsValid())
			{
				VANTO_BREAK_ONCE(Format("Invalid technique %s of shader %s\n", technique->name.c_str(), name.c_str()));
				return;
			}
			currentRuntimePass = pass ? runtime->GetPassByName(pass) : runtime->GetPassByIndex(0);
			if (currentRuntimePass->IsValid())
				CheckApply(currentRuntimePass->Apply(0, ContextOf(deviceContext)));
			else
			{
				VANTO_BREAK_ONCE(Format("Invalid pass %s sent to Effect::Apply for technique %s of shader %s\n", pass ? pass : "",
										technique->name.c_str(), name.c_str()));
				std::cerr << "Passes are: ";
				for (const auto &[passName, p] : technique->passes_by_name)
					std::cerr << passName << " ";
				std::cerr << std::endl;
			}
		}
		crossplatform::Effect::Apply(deviceContext, technique, pass);
	}

	// Unlike the form by name, this one leaves the context state's technique and effect alone and
	// ignores a null technique. A negative pass counts as 0.
	void Effect::Apply(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, int pass)
	{
		if (!technique)
			return;
		currentTechnique = technique;
		auto *runtime = static_cast<EffectTechnique *>(technique)->Runtime();
		// Starts as a failure, so a technique without a runtime counterpart is reported like a
		// pass that could not be applied.
		HRESULT hr = E_FAIL;
		if (runtime)
		{
			currentRuntimePass = runtime->GetPassByIndex(UINT(pass < 0 ? 0 : pass));
			hr = currentRuntimePass->Apply(0, ContextOf(deviceContext));
		}
		crossplatform::Effect::Apply(deviceContext, technique, pass);
		// One flag for the whole process: after the first failure, later ones from this form stay
		// silent for every effect, which keeps a failure in each frame from flooding the output.
		static bool reported = false;
		if (FAILED(hr) && !reported)
		{
			reported = true;
			CheckApply(hr);
		}
	}

	// Sends variables changed since Apply to the context without changing the apply count. A wrong
	// count only raises the message; the pass is still applied if there is one.
	void Effect::Reapply(crossplatform::DeviceContext &deviceContext)
	{
		if (apply_count != 1)
			VANTO_BREAK_ONCE(Format("Effect::Reapply can only be called after Apply and before Unapply. Effect: %s\n", name.c_str()));
		if (Runtime() && currentTechnique && currentRuntimePass)
			CheckApply(currentRuntimePass->Apply(0, ContextOf(deviceContext)));
	}

	void Effect::Unapply(crossplatform::DeviceContext &deviceContext)
	{
		if (!currentTechnique)
			return;
		if (apply_count <= 0)
			VANTO_BREAK_ONCE(Format("Effect::Unapply without a corresponding Apply! Effect: %s\n", name.c_str()));
		else if (apply_count > 1)
			VANTO_BREAK_ONCE(Format("Effect::Apply has been called too many times! Effect: %s\n", name.c_str()));
		apply_count--;
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		// Brings variables changed since Apply, such as textures set to null, onto the context. It
		// has to come before the shaders are cleared, because applying the pass binds them again.
		if (currentRuntimePass)
			currentRuntimePass->Apply(0, context);
		if (context)
		{
			context->CSSetShader(nullptr, nullptr, 0);
			context->GSSetShader(nullptr, nullptr, 0);
			context->PSSetShader(nullptr, nullptr, 0);
			context->VSSetShader(nullptr, nullptr, 0);
		}
		currentTechnique = nullptr;
		currentRuntimePass = nullptr;
	}

	void Effect::UnbindTextures(crossplatform::DeviceContext &deviceContext)
	{
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
		{
			// An array of nulls, so each call empties slots 0 to 31 of its shader stage.
			ID3D11ShaderResourceView *views[32] = {};
			context->VSSetShaderResources(0, 32, views);
			context->HSSetShaderResources(0, 32, views);
			context->DSSetShaderResources(0, 32, views);
			context->GSSetShaderResources(0, 32, views);
			context->PSSetShaderResources(0, 32, views);
			context->CSSetShaderResources(0, 32, views);
			ID3D11UnorderedAccessView *uavs[8] = {};
			context->CSSetUnorderedAccessViews(0, 8, uavs, nullptr);
			// Pixel shaders' read-write views sit in the output merger after its
			// targets; left there, their textures could not be read next.
			ID3D11RenderTargetView *targets[8] = {};
			// The context adds a reference to each target it returns, so each one is released
			// below; only its presence matters here.
			context->OMGetRenderTargets(8, targets, nullptr);
			UINT targetCount = 0;
			for (UINT i = 0; i < 8; ++i)
				if (targets[i])
				{
					// Ends as the highest bound slot plus one, not the number of targets: with
					// targets in slots 0 and 2 it is 3.
					targetCount = i + 1;
					targets[i]->Release();
				}
			// Read-write views share slot numbers with the targets, so they can only start after
			// the last one: with a count of 3, slots 3 to 7 are cleared. The keep flag leaves
			// targets and depth bound, and with 8 targets no slot is left to clear.
			if (targetCount < 8)
				context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, targetCount,
																   8 - targetCount, uavs, nullptr);
		}
		crossplatform::Effect::UnbindTextures(deviceContext);
	}
}
