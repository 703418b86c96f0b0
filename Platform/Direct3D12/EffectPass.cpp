/*
 * Gives a pass its pipeline states and copies the descriptors its shaders use into the heaps.
 * Apply takes the compute state if there is a compute shader; otherwise FindGraphicsPipeline folds
 * the current targets, states and sampling into a key and creates a state only for a key not seen
 * before. The Bind methods share one path: pick a handle for each listed slot, copy the whole
 * table into the heap in slot order, then warn of slots used but not set. Their warnings print the
 * techniqueName last stored when a pipeline was looked up or made.
 */
#include "Platform/Direct3D12/EffectPass.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/Heap.h"
#include "Platform/Direct3D12/PlatformConstantBuffer.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/Shader.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vanto::dx12
{
	using namespace crossplatform;

	// Gives each of the eight formats its own byte and mixes the count into the lowest one. For
	// two targets of formats 28 and 10, with the rest zero, the bytes make 0x0A1C, and the count
	// of 2 turns that into 0x0A1E. The order of the targets therefore matters, as it does to a
	// pipeline state.
	uint64_t HashRenderTargetFormats(const D3D12_RENDER_TARGET_FORMAT_DESC &desc)
	{
		uint64_t hash = 0;
		for (int i = 0; i < 8; ++i)
			hash |= uint64_t(int64_t(int32_t(desc.formats[i]))) << (8 * i);
		return hash ^ uint64_t(int64_t(desc.count));
	}

	namespace
	{
		std::wstring Wide(const std::string &text) { return std::wstring(text.begin(), text.end()); }

		// A pipeline state needs only the class of primitive, so lists, strips and their adjacency
		// forms share one result. Values not named here, the control point patch lists among them,
		// come out as patches.
		D3D12_PRIMITIVE_TOPOLOGY_TYPE TopologyType(D3D_PRIMITIVE_TOPOLOGY t)
		{
			switch (t)
			{
			case D3D_PRIMITIVE_TOPOLOGY_UNDEFINED:
				return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
			case D3D_PRIMITIVE_TOPOLOGY_POINTLIST:
				return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
			case D3D_PRIMITIVE_TOPOLOGY_LINELIST:
			case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP:
			case D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
			case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
				return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
			case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
			case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
			case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
			case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
				return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
			default:
				return D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
			}
		}

		// The result points into the shader's own storage, so the shader must stay alive and
		// unchanged until the create call returns. A missing shader or one without bytecode gives
		// an empty description, which Direct3D 12 reads as a stage that is not there.
		D3D12_SHADER_BYTECODE Bytecode(crossplatform::Shader *s)
		{
			auto *shader = static_cast<Shader *>(s);
			if (!shader || !shader->HasBytecode())
				return {nullptr, 0};
			return {shader->GetBytecode().data(), shader->GetBytecode().size()};
		}

		std::string CurrentTechniqueName(DeviceContext &deviceContext)
		{
			crossplatform::EffectTechnique *t = deviceContext.contextState.currentTechnique;
			return t ? t->name : std::string();
		}
	}

	EffectPass::~EffectPass()
	{
		ReleasePipelineStates();
	}

	// Dereferences without a test, so renderPlatform must be set before a pass is applied or
	// bound.
	RenderPlatform &EffectPass::Platform() const
	{
		return *static_cast<RenderPlatform *>(renderPlatform);
	}

	void EffectPass::ReleasePipelineStates()
	{
		// A list recorded with these states may not have run yet (an effect is
		// reloaded, or goes, in the frame that drew with it): the platform keeps
		// them until no frame in flight can use them.
		auto *platform = dynamic_cast<RenderPlatform *>(renderPlatform);
		// Null has to be accepted: a graphics state that could not be created is stored as null.
		// Without a platform there is nobody to defer to, and the reference is dropped at once.
		auto release = [&](ID3D12PipelineState *state) {
			if (!state)
				return;
			if (platform)
				platform->DeferRelease(state, "PipelineState");
			else
				state->Release();
		};
		for (auto &[key, state] : pipelineStates)
			release(state);
		// Emptying the map and clearing the compute pointer make a second call harmless, such as
		// the destructor's after a reload has already released the states.
		pipelineStates.clear();
		release(computePipelineState);
		computePipelineState = nullptr;
	}

	// Looks up or makes the pipeline state and sets it on the command list. If there is no state
	// to set, the list is left with whatever it had before.
	void EffectPass::Apply(DeviceContext &deviceContext, bool)
	{
		auto *list = static_cast<ID3D12GraphicsCommandList *>(Platform().AsD3D12CommandList());
		if (shaders[SHADERTYPE_COMPUTE])
		{
			// A failed creation leaves the pointer null, so the next Apply tries again. Graphics
			// states differ: their failures are remembered.
			if (!computePipelineState)
				MakeComputePipeline(deviceContext);
			if (list && computePipelineState)
				list->SetPipelineState(computePipelineState);
			return;
		}
		uint64_t key = FindGraphicsPipeline(deviceContext);
		auto it = pipelineStates.find(key);
		if (list && it != pipelineStates.end() && it->second)
			list->SetPipelineState(it->second);
	}

	void EffectPass::MakeComputePipeline(DeviceContext &deviceContext)
	{
		techniqueName = CurrentTechniqueName(deviceContext);
		if (!shaders[SHADERTYPE_COMPUTE])
		{
			VANTO_WARN << "The pass " << techniqueName << " does not have valid shaders!!! \n";
			return;
		}
		isCompute = true;
		auto *device = static_cast<ID3D12Device *>(Platform().AsD3D12Device());
		D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
		desc.pRootSignature = Platform().GetRootSignature();
		desc.CS = Bytecode(shaders[SHADERTYPE_COMPUTE]);
		// The tests run left to right, so the device is called only if it exists and the compute
		// shader has bytecode; each of the three failures ends in the same warning.
		if (!device || !desc.CS.pShaderBytecode ||
			device->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&computePipelineState)) != S_OK)
		{
			computePipelineState = nullptr;
			VANTO_WARN << "Failed check: res == S_OK (compute pipeline state of " << techniqueName << ")" << std::endl;
			return;
		}
		computePipelineState->SetName(Wide("ComputePSO_" + techniqueName).c_str());
	}

	// Returns the key under which the state for the current targets and settings is stored,
	// creating it on a miss. Only a pass lacking both a vertex and a pixel shader is turned away
	// with kNoPipeline; one of the two is enough to go on.
	uint64_t EffectPass::FindGraphicsPipeline(DeviceContext &deviceContext)
	{
		techniqueName = CurrentTechniqueName(deviceContext);
		if (!shaders[SHADERTYPE_VERTEX] && !shaders[SHADERTYPE_PIXEL])
		{
			VANTO_WARN << "The pass " << techniqueName << " does not have valid shaders!!! \n";
			return kNoPipeline;
		}
		RenderPlatform &platform = Platform();
		auto *blendOwn = static_cast<RenderState *>(blendState);
		auto *depthState = static_cast<RenderState *>(depthStencilState);
		auto *rasterState = static_cast<RenderState *>(rasterizerState);
		// The same precedence holds for blend, depth and rasterizer: the platform's override, then
		// the state the effect gave this pass, then the platform's default. Pointers are kept
		// rather than copies because their addresses go into the key below.
		const D3D12_BLEND_DESC *blend = platform.GetBlendOverride()		 ? platform.GetBlendOverride()
										: blendOwn						 ? &blendOwn->blendDesc
																		 : &platform.GetDefaultBlendDesc();
		const D3D12_DEPTH_STENCIL_DESC *depth = platform.GetDepthStencilOverride() ? platform.GetDepthStencilOverride()
												: depthState					   ? &depthState->depthStencilDesc
																				   : &platform.GetDefaultDepthStencilDesc();
		const D3D12_RASTERIZER_DESC *raster = platform.GetRasterizerOverride() ? platform.GetRasterizerOverride()
											  : rasterState					   ? &rasterState->rasterizerDesc
																			   : &platform.GetDefaultRasterizerDesc();
		// With multisampling off, one sample of quality 0 is used whatever the current description
		// says.
		const DXGI_SAMPLE_DESC sample = platform.IsMsaaEnabled() ? platform.GetCurrentSampleDesc() : DXGI_SAMPLE_DESC{1, 0};
		const TargetsAndViewport &targets = BaseFramebuffer::GetCurrentTargets();

		const D3D12_RENDER_TARGET_FORMAT_DESC *formats = nullptr;
		if (auto *formatState = static_cast<RenderState *>(renderTargetFormatState))
		{
			// The effect's own formats win over those of the bound targets: a mismatch is only
			// warned about, and both the key and the pipeline state use the effect's.
			formats = &formatState->renderTargetFormats;
			for (int i = 0; i < formats->count && i < 8; ++i)
				if (ToDxgiFormat(targets.rtFormats[i]) != formats->formats[i])
					VANTO_WARN << "Current applied render target idx(" << i << ")"
							   << " does not match the format specified by the effect (" << techniqueName << "). \n";
		}
		else
		{
			D3D12_RENDER_TARGET_FORMAT_DESC current;
			// The count is limited to the eight entries of the format array before it is used to
			// index it.
			current.count = std::clamp(targets.num, 0, 8);
			for (int i = 0; i < current.count; ++i)
			{
				DXGI_FORMAT f = ToDxgiFormat(targets.rtFormats[i]);
				// A bound target of unknown format is treated as 16-bit float RGBA, so each
				// counted entry names a real format.
				current.formats[i] = f == DXGI_FORMAT_UNKNOWN ? DXGI_FORMAT_R16G16B16A16_FLOAT : f;
			}
			// The description is kept by its hash in the pass because formats must still point to
			// something after this block, where current is gone. Later calls with the same targets
			// reuse the entry.
			auto &stored = renderTargetFormatDescs[HashRenderTargetFormats(current)];
			if (!stored)
				stored = std::make_unique<D3D12_RENDER_TARGET_FORMAT_DESC>(current);
			formats = stored.get();
		}
		// States are told apart by address, not by contents: two equal descriptions at different
		// addresses get separate pipelines, and a description must not be changed in place once a
		// pipeline was made from it.
		const uint64_t identities = uint64_t(reinterpret_cast<uintptr_t>(blend)) ^ uint64_t(reinterpret_cast<uintptr_t>(depth)) ^
									uint64_t(reinterpret_cast<uintptr_t>(raster));
		const bool hasDepthTarget = targets.m_dt != nullptr;
		// A pipeline state names its depth format, which must be the bound target's.
		const uint64_t depthFormat = hasDepthTarget ? uint64_t(ToDxgiFormat(targets.depthFormat)) + 1 : 0;
		// The depth format goes into the top byte, one higher than its value so that zero can mean
		// no depth target. A D32_FLOAT target, format 40, contributes 41 there, and even a target
		// of unknown format contributes 1.
		const uint64_t key = HashRenderTargetFormats(*formats) ^ identities ^ uint64_t(uint32_t(sample.Count + sample.Quality)) ^ (depthFormat << 56);

		// Being static, the flags are shared by all passes: each of the two warnings appears once
		// in a run, for the first pass that meets its condition. The tests come before the cache
		// lookup, so a pass whose state already exists can still trigger them.
		static bool warnedWrite = false, warnedRead = false;
		if (depth->DepthWriteMask != D3D12_DEPTH_WRITE_MASK_ZERO && !hasDepthTarget && !warnedWrite)
		{
			warnedWrite = true;
			VANTO_WARN << "This pass(" << techniqueName << ") expects a depth target to be bound (write), but there isn't one. \n";
		}
		if (depth->DepthEnable && !hasDepthTarget && !warnedRead)
		{
			warnedRead = true;
			VANTO_WARN << "This pass(" << techniqueName << ") expects a depth target to be bound (read), but there isn't one. \n";
		}
		// Counts a stored null as found, so a creation that failed is not attempted again at each
		// draw with the same key.
		if (pipelineStates.count(key))
			return key;

		isCompute = false;
		D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
		desc.pRootSignature = platform.GetRootSignature();
		desc.VS = Bytecode(shaders[SHADERTYPE_VERTEX]);
		desc.PS = Bytecode(shaders[SHADERTYPE_PIXEL]);
		desc.BlendState = *blend;
		// All bits are set because the description starts zeroed, and a zero mask would discard
		// each sample.
		desc.SampleMask = 0xFFFFFFFFu;
		desc.RasterizerState = *raster;
		// The Vulkan back end reads an effect's front-face value the other way round and the
		// translated shaders draw its picture, so a described state keeps the faces Vulkan keeps.
		if (raster != &platform.GetDefaultRasterizerDesc())
			desc.RasterizerState.FrontCounterClockwise = !raster->FrontCounterClockwise;
		// This is a copy, so the changes made below when there is no depth target do not reach the
		// shared description, which other passes may use.
		desc.DepthStencilState = *depth;
		if (!hasDepthTarget)
		{
			// Without a depth target every fragment passes the depth test, as on the other back ends.
			desc.DepthStencilState.DepthEnable = FALSE;
			desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
			desc.DepthStencilState.StencilEnable = FALSE;
		}
		// The translated vertex shaders read location n as TEXCOORDn; as on Vulkan, element n of
		// the layout feeds location n, whatever semantic the caller named it with.
		std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
		if (const D3D12_INPUT_LAYOUT_DESC *layout = platform.GetCurrentInputLayout())
		{
			elements.assign(layout->pInputElementDescs, layout->pInputElementDescs + layout->NumElements);
			// Only the semantic is replaced; format, input slot and offset stay as the caller gave
			// them. The third element, for instance, becomes TEXCOORD2 even if it was named COLOR.
			for (size_t i = 0; i < elements.size(); ++i)
			{
				elements[i].SemanticName = "TEXCOORD";
				elements[i].SemanticIndex = UINT(i);
			}
			// The description holds a pointer into elements, which is declared outside this block
			// so that it is still alive when the device reads the layout.
			desc.InputLayout = {elements.data(), UINT(elements.size())};
		}
		desc.PrimitiveTopologyType = TopologyType(platform.GetCurrentTopology());
		desc.NumRenderTargets = UINT(formats->count);
		for (int i = 0; i < formats->count && i < 8; ++i)
			desc.RTVFormats[i] = formats->formats[i];
		// Follows the same test as the key, so that states made with and without a depth target
		// are stored apart.
		desc.DSVFormat = hasDepthTarget ? ToDxgiFormat(targets.depthFormat) : DXGI_FORMAT_UNKNOWN;
		desc.SampleDesc = sample;
		ID3D12PipelineState *state = nullptr;
		auto *device = static_cast<ID3D12Device *>(platform.AsD3D12Device());
		if (!device || device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&state)) != S_OK)
		{
			state = nullptr;
			VANTO_WARN << "Failed check: res == S_OK (graphics pipeline state of " << techniqueName << ")" << std::endl;
		}
		else
			state->SetName(Wide(techniqueName).c_str());
		// Stores null as well after a failure, which Apply tests for before setting a state. The
		// map keeps the reference the create call returned until ReleasePipelineStates.
		pipelineStates[key] = state;
		return key;
	}

	// Resource binding ---------------------------------------------------------

	bool FillsUnusedDescriptors(const RenderPlatform &platform, int upToTier)
	{
#ifdef _WIN32
		// Lower binding tiers require descriptors even in table slots the shader does not use.
		// Tier 1 asks this of each kind, tier 2 still of constant buffers and unordered access,
		// which is why callers pass 1 for samplers and shader resources and 2 for the other two. A
		// device of tier 2 thus gets null constant buffer views but no dummy samplers.
		return platform.GetResourceBindingLimits().resourceBindingTier <= upToTier;
#else
		(void)platform;
		(void)upToTier;
		// Elsewhere the tier is not consulted and unused slots are filled regardless of the limit
		// passed.
		return true;
#endif
	}

	// Writes one descriptor at the heap's current position without moving it. A source whose ptr
	// is zero is skipped, so the place keeps its earlier contents.
	void EffectPass::Copy(Heap &heap, D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_DESCRIPTOR_HEAP_TYPE type) const
	{
		auto *device = static_cast<ID3D12Device *>(Platform().AsD3D12Device());
		if (device && source.ptr && heap.GetHeap())
			device->CopyDescriptorsSimple(1, heap.GetCpuHandle(), source, type);
	}

	// Writes a table of count places from the heap's current position. The position moves on for
	// each slot, copied or not, so slot j lies j places from the start and the next table begins
	// right after this one.
	template <typename Used>
	void EffectPass::CopySlots(Heap &heap, int count, const D3D12_CPU_DESCRIPTOR_HANDLE *staged, Used used, bool fillUnused,
							   D3D12_CPU_DESCRIPTOR_HANDLE none, D3D12_DESCRIPTOR_HEAP_TYPE type) const
	{
		for (int j = 0; j < count; ++j)
		{
			if (used(j))
				Copy(heap, staged[j], type);
			else if (fillUnused)
				Copy(heap, none, type);
			heap.Offset(1);
		}
	}

	// Compares the slots the shaders use with those that were given a real binding. With used
	// 0b101 and set 0b001, only slot 2 is reported. Extra bits in set cause no warning.
	void EffectPass::CheckUnset(uint32_t used, uint32_t set, int slots, const char *kind) const
	{
		if (used == set)
			return;
		for (int s = 0; s < slots; ++s)
			if ((used & Bit(s)) && !(set & Bit(s)))
				VANTO_WARN << "Resource binding error at: " << techniqueName << ". " << kind << " for slot:" << s << " was not set!\n";
	}

	namespace
	{
		// Stages the descriptor that find gives each listed slot below count, or
		// the fallback with a warning where it gives none; returns the slots set.
		template <typename Find>
		uint32_t StageSlots(const SlotList &list, int count, D3D12_CPU_DESCRIPTOR_HANDLE *staged, D3D12_CPU_DESCRIPTOR_HANDLE fallback,
							const std::string &technique, const char *kind, Find find)
		{
			uint32_t set = 0;
			for (int i = 0; i < list.count; ++i)
			{
				const int slot = list.slots[i];
				// The staged array has only count entries, so a higher slot is passed over and
				// does not appear in the result.
				if (slot >= count)
					continue;
				if (const std::optional<D3D12_CPU_DESCRIPTOR_HANDLE> handle = find(slot))
				{
					staged[slot] = *handle;
					set |= crossplatform::EffectPass::Bit(slot);
				}
				else
				{
					VANTO_WARN << "Resource binding error at: " << technique << ". " << kind << " slot " << slot << " is invalid." << std::endl;
					// The fallback gives CopySlots a descriptor to write, but the slot's bit stays
					// clear, so CheckUnset reports the slot too.
					staged[slot] = fallback;
				}
			}
			return set;
		}
	}

	// Fills the sampler table for a draw. An override in the context comes first, then the
	// effect's own sampler for the slot, and the dummy sampler if neither has a descriptor.
	void EffectPass::BindSamplers(DeviceContext &deviceContext, const SlotMap<crossplatform::SamplerState *> &effectSamplers, Heap &heap)
	{
		RenderPlatform &platform = Platform();
		const ContextState &state = deviceContext.contextState;
		D3D12_CPU_DESCRIPTOR_HANDLE staged[kRootSamplers] = {};
		const uint32_t set = StageSlots(samplerSlotList, kRootSamplers, staged, platform.GetDummySampler(), techniqueName, "Sampler",
										[&](int slot) -> std::optional<D3D12_CPU_DESCRIPTOR_HANDLE>
										{
											crossplatform::SamplerState *s =
												state.samplerStateOverrides.usesSlot(slot) ? state.samplerStateOverrides.at(slot) : nullptr;
											// Also reached when an override is registered for the
											// slot but is null, so a null override means the
											// effect's sampler.
											if (!s)
												s = effectSamplers.at(slot);
											if (!s || !s->AsD3D12SamplerState())
												return std::nullopt;
											return *static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(s->AsD3D12SamplerState());
										});
		CopySlots(
			heap, kRootSamplers, staged, [this](int j) { return usesSamplerSlot(j); }, FillsUnusedDescriptors(platform, 1), platform.GetDummySampler(),
			D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
		CheckUnset(samplerSlots, set, kRootSamplers, "Sampler");
	}

	void EffectPass::BindConstantBuffers(DeviceContext &deviceContext, Heap &heap)
	{
		RenderPlatform &platform = Platform();
		const ContextState &state = deviceContext.contextState;
		// The handles are members and outlast the call, so they are cleared to keep a view from an
		// earlier binding out of this table.
		std::fill(std::begin(cbvHandles), std::end(cbvHandles), D3D12_CPU_DESCRIPTOR_HANDLE{});
		const uint32_t set = StageSlots(
			constantBufferSlotList, kRootConstantBuffers, cbvHandles, platform.GetNullConstantBufferView(), techniqueName, "Constant buffer",
			[&](int slot) -> std::optional<D3D12_CPU_DESCRIPTOR_HANDLE>
			{
				// A block stays bound after the pass it was set for, as on the other
				// back ends: unbinding forgets the slots a pass set, not the blocks.
				ConstantBufferBase *buffer = state.applyBuffers.at(slot).Get();
				auto *platformBuffer = buffer ? static_cast<PlatformConstantBuffer *>(buffer->GetPlatformConstantBuffer()) : nullptr;
				// The buffer must also be declared for this very slot: one with index 3 found in
				// slot 5 is refused and the null view takes its place.
				if (!platformBuffer || !usesConstantBufferSlot(slot) || buffer->GetIndex() != slot)
					return std::nullopt;
				// A buffer set in an earlier frame is uploaded again with its current
				// contents: its views of that frame are gone round the ring.
				if (!platformBuffer->IsAppliedThisFrame())
					platformBuffer->Apply(deviceContext, size_t(buffer->GetSize()), buffer->GetAddr());
				// Asked again because the upload above may not have taken place; the handle is
				// used only if the buffer now has a view for this frame.
				if (!platformBuffer->IsAppliedThisFrame())
					return std::nullopt;
				return platformBuffer->AsD3D12ConstantBuffer();
			});
		CopySlots(
			heap, kRootConstantBuffers, cbvHandles, [this](int j) { return usesConstantBufferSlot(j); }, FillsUnusedDescriptors(platform, 2),
			platform.GetNullConstantBufferView(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		CheckUnset(constantBufferSlots, set, kRootConstantBuffers, "Constant Buffer");
	}

	namespace
	{
		// The assignment's texture, or the dummy of its dimension when it has none.
		crossplatform::Texture *TextureOrDummy(const RenderPlatform &platform, const TextureAssignment &a)
		{
			if (a.texture && a.texture->IsValid())
				return a.texture;
			// A dummy has to match the dimension the shader declares, so volume textures are
			// sorted out first. A cube falls back to the 2D dummy if the platform has no cube
			// dummy.
			if (a.dimension == 3)
				return platform.GetDummy3D();
			return (a.resourceType & crossplatform::SRT_TEXTURE_CUBE) && platform.GetDummyCube() ? platform.GetDummyCube() : platform.GetDummy2D();
		}

		D3D12_CPU_DESCRIPTOR_HANDLE HandleOf(void *view)
		{
			// A null view becomes a handle with ptr zero, the value Gather tests for to put in the
			// null descriptor.
			return view ? *static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(view) : D3D12_CPU_DESCRIPTOR_HANDLE{};
		}

		// The views of one kind of binding, shader resources or unordered
		// access: each texture slot below the limit takes its texture's view
		// (none when it has none), then each structured-buffer slot its
		// buffer's, warning when a texture has the slot or the buffer no view.
		struct ViewSlots
		{
			// Both arrays belong to the pass and are only borrowed; they must have at least as
			// many entries as the limit given to Gather, and be cleared before it runs.
			D3D12_CPU_DESCRIPTOR_HANDLE *handles;
			bool *taken;
			D3D12_CPU_DESCRIPTOR_HANDLE none;
			// The two masks are kept apart because each is checked against its own mask of used
			// slots.
			uint32_t texturesSet = 0, buffersSet = 0;

			// Textures go first, so where a texture and a structured buffer claim the same slot,
			// the warning is given and the buffer's entry replaces the texture's, be it a view or
			// the null descriptor.
			template <typename TextureView, typename BufferView>
			void Gather(const crossplatform::SlotList &textures, const crossplatform::SlotList &buffers, int limit, const std::string &technique,
						const char *textureKind, const char *bufferKind, TextureView textureView, BufferView bufferView)
			{
				for (int i = 0; i < textures.count; ++i)
				{
					const int slot = textures.slots[i];
					if (slot >= limit)
						continue;
					handles[slot] = textureView(slot);
					if (!handles[slot].ptr)
						handles[slot] = none;
					taken[slot] = true;
					// The bit is set even if the null descriptor was used, whereas a buffer's bit
					// is set only when it has a view.
					texturesSet |= crossplatform::EffectPass::Bit(slot);
				}
				for (int i = 0; i < buffers.count; ++i)
				{
					const int slot = buffers.slots[i];
					if (slot >= limit)
						continue;
					if (taken[slot])
						VANTO_WARN << "The slot: " << slot << " at pass: " << technique << ", has already being used by a " << textureKind << ". \n";
					const D3D12_CPU_DESCRIPTOR_HANDLE h = bufferView(slot);
					if (h.ptr)
					{
						handles[slot] = h;
						taken[slot] = true;
						buffersSet |= crossplatform::EffectPass::Bit(slot);
					}
					else
					{
						VANTO_WARN << "Resource binding error at: " << technique << ". " << bufferKind << " slot " << slot << " is invalid." << std::endl;
						handles[slot] = none;
					}
				}
			}
		};
	}

	// Builds the table shared by textures and read-only structured buffers, which take their slots
	// from the same range; a slot therefore counts as used if either kind uses it.
	void EffectPass::BindShaderResources(DeviceContext &deviceContext, Heap &heap)
	{
		RenderPlatform &platform = Platform();
		const ContextState &state = deviceContext.contextState;
		std::fill(std::begin(srvHandles), std::end(srvHandles), D3D12_CPU_DESCRIPTOR_HANDLE{});
		std::fill(std::begin(srvSlotTaken), std::end(srvSlotTaken), false);
		ViewSlots views{srvHandles, srvSlotTaken, platform.GetNullShaderResourceView()};
		views.Gather(textureSlotList, structuredBufferSlotList, kRootShaderResources, techniqueName, "texture", "Structured buffer",
					 [&](int slot)
					 {
						 const TextureAssignment &a = state.textureAssignmentMap.at(slot);
						 crossplatform::Texture *t = TextureOrDummy(platform, a);
						 // The assignment's type, index and mip are applied to a dummy as well, so
						 // the view requested matches what the slot was set up for.
						 return t ? HandleOf(t->AsD3D12ShaderResourceView(a.resourceType, a.index, a.mip)) : D3D12_CPU_DESCRIPTOR_HANDLE{};
					 },
					 [&](int slot)
					 {
						 PlatformStructuredBuffer *b = state.applyStructuredBuffers.usesSlot(slot) ? state.applyStructuredBuffers.at(slot) : nullptr;
						 return b ? HandleOf(b->AsD3D12ShaderResourceView(deviceContext)) : D3D12_CPU_DESCRIPTOR_HANDLE{};
					 });
		CopySlots(
			heap, kRootShaderResources, srvHandles, [this](int j) { return usesTextureSlot(j) || usesStructuredBufferSlot(j); },
			FillsUnusedDescriptors(platform, 1), platform.GetNullShaderResourceView(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		CheckUnset(textureSlots, views.texturesSet, kRootShaderResources, "Texture");
		CheckUnset(structuredBufferSlots, views.buffersSet, kRootShaderResources, "Structured Buffer");
	}

	void EffectPass::BindUnorderedAccess(DeviceContext &deviceContext, Heap &heap)
	{
		RenderPlatform &platform = Platform();
		const ContextState &state = deviceContext.contextState;
		// Gather, the copy and the checks must all keep to this limit. The copy tests it before
		// anything else, so a higher slot is never read from the staged handles and counts as
		// unused.
		constexpr int kStaged = 16;
		std::fill(std::begin(uavHandles), std::end(uavHandles), D3D12_CPU_DESCRIPTOR_HANDLE{});
		std::fill(std::begin(uavSlotTaken), std::end(uavSlotTaken), false);
		// The handles and flags are separate from those of BindShaderResources, so the same slot
		// number can hold a texture to read and another to write.
		ViewSlots views{uavHandles, uavSlotTaken, platform.GetNullUnorderedAccessView()};
		views.Gather(rwTextureSlotList, rwStructuredBufferSlotList, kStaged, techniqueName, "RWTexture", "RWStructured buffer",
					 [&](int slot)
					 {
						 const TextureAssignment &a = state.rwTextureAssignmentMap.at(slot);
						 crossplatform::Texture *t = TextureOrDummy(platform, a);
						 return t ? HandleOf(t->AsD3D12UnorderedAccessView(a.index, a.mip)) : D3D12_CPU_DESCRIPTOR_HANDLE{};
					 },
					 [&](int slot)
					 {
						 PlatformStructuredBuffer *b = state.applyRwStructuredBuffers.usesSlot(slot) ? state.applyRwStructuredBuffers.at(slot) : nullptr;
						 return b ? HandleOf(b->AsD3D12UnorderedAccessView(deviceContext)) : D3D12_CPU_DESCRIPTOR_HANDLE{};
					 });
		// Only the first kStaged slots are staged; the rest of the table is unused.
		CopySlots(
			heap, kRootUnorderedAccess, uavHandles,
			[this](int j) { return j < kStaged && (usesRwTextureSlot(j) || usesRwStructuredBufferSlot(j)); }, FillsUnusedDescriptors(platform, 2),
			platform.GetNullUnorderedAccessView(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		// Slots from 16 up are not reported, since the check stops at the same limit as the
		// staging.
		CheckUnset(rwTextureSlots, views.texturesSet, kStaged, "RWTexture");
		CheckUnset(rwStructuredBufferSlots, views.buffersSet, kStaged, "RWStructured Buffer");
	}
}
