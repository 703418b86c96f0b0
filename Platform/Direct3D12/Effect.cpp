/*
 * Loads an effect and gets ready what its draws need: slot masks for each pass, and a heap of 16
 * samplers. Load first runs the effect compiler if the build mode and the VANTO variable ask for
 * it, then gives up the old pipeline states, lets the base class parse the file and fills the
 * sampler heap from the sampler slots. PostLoad turns the slots its shaders use into each pass's
 * masks and lists. Technique lookups try the effect's own tables before those of the default
 * group.
 */
#include "Platform/Direct3D12/Effect.h"
#include "Platform/Direct3D12/EffectPass.h"
#include "Platform/Direct3D12/EffectRebuildCommand.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/Shader.h"

#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"
#include "Base/RunCommandLine.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"
#include "Platform/CrossPlatform/SamplerState.h"

#include <map>
#include <string>

namespace vanto::dx12
{
	namespace
	{
		// The technique the key names in the effect's own table or, failing that, in the default group's.
		template <typename Table, typename Key>
		crossplatform::EffectTechnique *OwnOrDefault(const Table &own, const std::map<std::string, crossplatform::EffectTechniqueGroup *> &groups,
													 Table crossplatform::EffectTechniqueGroup::*groupTable, const Key &key)
		{
			auto it = own.find(key);
			// An entry found here is returned even if its pointer is null; only a missing key
			// leads on to the default group.
			if (it != own.end())
				return it->second;
			auto group = groups.find("");
			if (group == groups.end() || !group->second)
				return nullptr;
			const Table &table = group->second->*groupTable;
			auto t = table.find(key);
			return t == table.end() ? nullptr : t->second;
		}
	}

	// This body runs before the base class part is destroyed, so the techniques and their passes
	// can still be walked.
	Effect::~Effect()
	{
		ReleasePipelineStates();
		if (samplerHeap)
			samplerHeap->Release(renderPlatform);
	}

	void Effect::ReleasePipelineStates()
	{
		for (auto &[techniqueName, technique] : techniques)
			for (auto &[index, pass] : technique->passes_by_index)
				static_cast<EffectPass *>(pass)->ReleasePipelineStates();
	}

	void Effect::Rebuild(crossplatform::RenderPlatform *r, const char *filename)
	{
		if (!r || !filename)
			return;
		EffectRebuildSettings settings;
		settings.buildMode = int(r->GetShaderBuildMode());
		// The bit of value 2 decides: modes 2 and 3 go on, 0 and 1 return before the environment
		// is read.
		if ((settings.buildMode & 2) == 0)
			return;
		settings.sourceRoot = base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO");
		if (settings.sourceRoot.empty())
		{
			VANTO_INFO << "The env var VANTO is not defined, skipping rebuild. \n";
			return;
		}
		settings.shaderBinaryPath = r->GetShaderBinaryPath();
		settings.effectName = filename;
#ifdef _WIN32
		EffectRebuildCommand command = BuildEffectRebuildCommand(settings, PathStyle::Windows);
#else
		EffectRebuildCommand command = BuildEffectRebuildCommand(settings, PathStyle::Posix);
#endif
		if (command.Empty())
		{
			VANTO_WARN << "Effect " << filename << ": " << command.refusal << std::endl;
			return;
		}
		// The compiler's messages are relayed; a failure loads what is there.
		base::RunCommandLine(command.argv, [](const std::string &text) { VANTO_INFO << text; });
	}

	void Effect::Load(crossplatform::RenderPlatform *r, const char *filename, const crossplatform::EffectDefines &defines)
	{
		Rebuild(r, filename);
		// The name is tested because streaming a null char pointer is undefined, and Rebuild
		// accepts null by returning early.
		VANTO_INFO << "Loading effect:" << (filename ? filename : "") << std::endl;
		// The passes of an earlier load give up their states before the base class parses the file
		// again.
		ReleasePipelineStates();
		crossplatform::Effect::Load(r, filename, defines);
		// Reads samplerSlots, so it has to come after the parse.
		FillSamplerHeap(filename);
	}

	void Effect::FillSamplerHeap(const char *filename)
	{
		auto *platform = static_cast<RenderPlatform *>(renderPlatform);
		if (!platform)
			return;
		if (samplerHeap)
			samplerHeap->Release(renderPlatform);
		samplerHeap = std::make_unique<Heap>();
		samplerHeap->Restore(renderPlatform, kSamplerSlots, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
							 (std::string(filename ? filename : "") + "_SamplersHeap").c_str(), true);
		auto *device = static_cast<ID3D12Device *>(platform->AsD3D12Device());
		const bool tier1 = FillsUnusedDescriptors(*platform, 1);
		for (int slot = 0; slot < kSamplerSlots; ++slot)
		{
			crossplatform::SamplerState *s = samplerSlots.at(slot);
			if (device && samplerHeap->GetHeap())
			{
				if (s && s->AsD3D12SamplerState())
					device->CopyDescriptorsSimple(1, samplerHeap->GetCpuHandle(), *static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(s->AsD3D12SamplerState()),
												  D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
				else if (tier1)
					device->CopyDescriptorsSimple(1, samplerHeap->GetCpuHandle(), platform->GetDummySampler(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
			}
			// The step is taken even when nothing was copied, so slot n stays n places from the
			// start: with samplers in slots 0 and 3 only, slot 3 still lands at place 3.
			samplerHeap->Offset(1);
		}
		samplerHeap->Reset();
	}

	void Effect::PostLoad(crossplatform::RenderPlatform *)
	{
		using crossplatform::SHADERTYPE_COMPUTE;
		using crossplatform::SHADERTYPE_PIXEL;
		using crossplatform::SHADERTYPE_VERTEX;
		for (auto &[techniqueName, technique] : techniques)
			for (auto &[index, p] : technique->passes_by_index)
			{
				auto *pass = static_cast<EffectPass *>(p);
				auto *vs = static_cast<Shader *>(pass->shaders[SHADERTYPE_VERTEX]);
				auto *ps = static_cast<Shader *>(pass->shaders[SHADERTYPE_PIXEL]);
				auto *cs = static_cast<Shader *>(pass->shaders[SHADERTYPE_COMPUTE]);
				// Each call clears the masks first, so a pass with all three shaders ends with the
				// compute shader's slots alone, in line with EffectPass::Apply, which prefers
				// compute. A pass with neither a compute shader nor a full vertex and pixel pair
				// keeps the masks it had.
				auto take = [&](std::initializer_list<Shader *> from) {
					pass->ClearSlotMasks();
					for (Shader *s : from)
					{
						s->Reflect();
						*pass |= *s;
					}
				};
				if (vs && ps)
					take({vs, ps});
				if (cs)
					take({cs});
				pass->MakeSlotLists();
			}
	}

	crossplatform::EffectTechnique *Effect::CreateTechnique()
	{
		// The casts to EffectPass in this file rely on techniques being of this type.
		return new EffectTechnique(renderPlatform, this);
	}

	crossplatform::EffectTechnique *Effect::GetTechniqueByName(const char *n)
	{
		// Building a std::string from a null pointer is undefined, so null has to be caught before
		// the lookup.
		if (!n)
			return nullptr;
		return OwnOrDefault(techniques, groups, &crossplatform::EffectTechniqueGroup::techniques, std::string(n));
	}

	crossplatform::EffectTechnique *Effect::GetTechniqueByIndex(int index)
	{
		return OwnOrDefault(techniques_by_index, groups, &crossplatform::EffectTechniqueGroup::techniques_by_index, index);
	}
}
