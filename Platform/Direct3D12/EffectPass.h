#pragma once
// A pass on Direct3D 12: one compute pipeline state, or one graphics pipeline
// state per combination of target formats, chosen states and sample
// description (a 64-bit key), each made at first use and kept for the pass's
// life; and, at every draw, its descriptors copied into the frame's heaps.
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/RenderState.h"
#include "Platform/Direct3D12/RootSignature.h"

#include "Platform/CrossPlatform/ContextState.h"
#include "Platform/CrossPlatform/EffectPass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanto::dx12
{
	class Heap;
	class RenderPlatform;

	// Whether unused positions of a descriptor range get the null descriptor
	// (or the dummy sampler): on binding tiers up to the range's highest, and
	// always over vkd3d, which copies every descriptor of a bound table (an
	// unwritten one stops the Vulkan driver).
	bool FillsUnusedDescriptors(const RenderPlatform &platform, int upToTier);

	// Format i widened to 64 bits and shifted by 8 i bits, ORed, XOR the count.
	uint64_t HashRenderTargetFormats(const D3D12_RENDER_TARGET_FORMAT_DESC &desc);

	class EffectPass : public crossplatform::EffectPass
	{
	public:
		static constexpr uint64_t kNoPipeline = ~uint64_t(0);

		using crossplatform::EffectPass::EffectPass;
		~EffectPass() override;
		void Apply(crossplatform::DeviceContext &deviceContext, bool asCompute) override;
		void ReleasePipelineStates();

		// The key of the graphics pipeline state for the context's targets and
		// the chosen states, making the state when it is new.
		uint64_t FindGraphicsPipeline(crossplatform::DeviceContext &deviceContext);
		bool IsCompute() const { return isCompute; }
		size_t GetPipelineStateCount() const { return pipelineStates.size() + (computePipelineState ? 1 : 0); }
		const std::string &GetTechniqueName() const { return techniqueName; }

		// The binding steps, in the order ApplyContextState runs them; each
		// writes its whole range at the heap's position.
		void BindSamplers(crossplatform::DeviceContext &deviceContext, const crossplatform::SlotMap<crossplatform::SamplerState *> &effectSamplers,
						  Heap &heap);
		void BindConstantBuffers(crossplatform::DeviceContext &deviceContext, Heap &heap);
		void BindShaderResources(crossplatform::DeviceContext &deviceContext, Heap &heap);
		void BindUnorderedAccess(crossplatform::DeviceContext &deviceContext, Heap &heap);

	private:
		RenderPlatform &Platform() const;
		void MakeComputePipeline(crossplatform::DeviceContext &deviceContext);
		void CheckUnset(uint32_t used, uint32_t set, int slots, const char *kind) const;
		void Copy(Heap &heap, D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_DESCRIPTOR_HEAP_TYPE type) const;
		// Each of count root slots into the heap: a used slot's staged view, an
		// unused one the null view where fillUnused, else nothing.
		template <typename Used>
		void CopySlots(Heap &heap, int count, const D3D12_CPU_DESCRIPTOR_HANDLE *staged, Used used, bool fillUnused,
					   D3D12_CPU_DESCRIPTOR_HANDLE none, D3D12_DESCRIPTOR_HEAP_TYPE type) const;

		std::unordered_map<uint64_t, ID3D12PipelineState *> pipelineStates;
		std::unordered_map<uint64_t, std::unique_ptr<D3D12_RENDER_TARGET_FORMAT_DESC>> renderTargetFormatDescs;
		ID3D12PipelineState *computePipelineState = nullptr;
		bool isCompute = false;
		std::string techniqueName;
		D3D12_CPU_DESCRIPTOR_HANDLE cbvHandles[kRootConstantBuffers] = {};
		D3D12_CPU_DESCRIPTOR_HANDLE srvHandles[kRootShaderResources] = {};
		bool srvSlotTaken[kRootShaderResources] = {};
		D3D12_CPU_DESCRIPTOR_HANDLE uavHandles[16] = {};
		bool uavSlotTaken[16] = {};
	};
}
