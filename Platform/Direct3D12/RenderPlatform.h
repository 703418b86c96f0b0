/*
 * Turns the engine's platform-neutral drawing calls into Direct3D 12 commands. Operations given a
 * DeviceContext adopt its command list through TakeCommandList and record there. State that
 * Direct3D 12 wants baked into a pipeline, such as the input layout, sample count and the blend,
 * raster and depth descriptions, is held in members and read back through getters. The inherited
 * frameIndex picks the per-frame descriptor heaps, so a frame does not write over descriptors of
 * the frame before it. Device and list both start null, and a caller has to supply them before
 * work can reach the GPU.
 */
#pragma once
// The render platform on Direct3D 12. It records into the host's graphics
// command list and never creates a device, a queue for submission, a swap
// chain or a fence, nor closes, executes or resets the list. Its own work:
// the descriptor heaps, the root signature, the null descriptors and dummy
// sampler; resource transitions collected into batches; Direct3D objects kept
// alive for 8 frames after their release; and, before each draw or dispatch,
// the pass, heaps, root signature and descriptor tables (ApplyContextState).
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/Heap.h"

#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"

#include <string>
#include <utility>
#include <vector>

namespace vanto::dx12
{
	// The device's limits per shader stage for its resource binding tier.
	struct ResourceBindingLimits
	{
		// The defaults claim the lowest tier and no descriptors, so limits that were not filled in
		// offer no slots rather than too many.
		int resourceBindingTier = 1;
		int maxDescriptors = 0;
		int maxConstantBufferViews = 0;
		int maxShaderResourceViews = 0;
		int maxUnorderedAccessViews = 0;
		int maxSamplers = 0;
	};
	// Works from the tier number alone, so it needs no device.
	ResourceBindingLimits GetBindingLimitsOfTier(int tier);

	class RenderPlatform : public crossplatform::RenderPlatform
	{
	public:
		// Frames that a released object outlives; frames in flight.
		static constexpr int kReleaseAge = 8;
		// Must not be less than the number of frames the GPU can lag behind, because a frame's
		// heaps are reused this many frames later. It is below kReleaseAge: an object released in
		// frame 10 lives until about frame 18, while frame 10's heaps are reused in frame 13.
		static constexpr int kFrameCount = 3;

		RenderPlatform();
		~RenderPlatform() override;

		bool ApplyContextState(crossplatform::DeviceContext &deviceContext, bool flag = true) override;
		const char *GetName() const override { return "DirectX 12"; }
		// Gives the list taken last, so fetch it again after another context has been used instead
		// of keeping the pointer.
		void *AsD3D12CommandList() override { return commandList; }
		void *AsD3D12Device() override { return device; }
		void RestoreDeviceObjects(void *device) override;
		void RecompileShaders() override;
		void StartRender(crossplatform::DeviceContext &deviceContext) override;
		void DispatchCompute(crossplatform::DeviceContext &deviceContext, int w, int l, int d) override;
		// A UAV barrier on no resource: every access waits for all before it.
		void RecordFullBarrier(crossplatform::DeviceContext &deviceContext) override;
		void Draw(crossplatform::DeviceContext &deviceContext, int vertexCount, int startVertex) override;
		void DrawIndexed(crossplatform::DeviceContext &deviceContext, int indexCount, int startIndex = 0, int baseVertex = 0) override;
		// Declaring this overload hides the base class's other DrawTexture overloads; the
		// using-declaration after it makes them callable again. DrawQuad needs the same.
		void DrawTexture(crossplatform::DeviceContext &deviceContext, int x1, int y1, int dx, int dy, crossplatform::Texture *texture,
						 crossplatform::vec4 multiplier, bool blend = false, float gamma = 1.0f, bool debug = false) override;
		using crossplatform::RenderPlatform::DrawTexture;
		void DrawQuad(crossplatform::DeviceContext &deviceContext) override;
		using crossplatform::RenderPlatform::DrawQuad;
		void DrawLines(crossplatform::DeviceContext &, crossplatform::PosColourVertex *, int, bool = false, bool = false, bool = false) override {}
		void Draw2dLines(crossplatform::DeviceContext &, crossplatform::PosColourVertex *, int, bool) override {}
		VANTO_RENDER_PLATFORM_FACTORY_OVERRIDES
		crossplatform::Shader *CreateShader() override;
		void SetStreamOutTarget(crossplatform::DeviceContext &, crossplatform::Buffer *, int = 0) override {}
		void SetVertexBuffers(crossplatform::DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
							  const crossplatform::Layout *layout = nullptr) override;
		// By either overload, activating with a record pushes one entry, and one
		// DeactivateRenderTargets undoes it. A null record pushes nothing and must not be paired
		// with a deactivation.
		void ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, crossplatform::TargetsAndViewport *targets) override;
		void ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, int count, crossplatform::Texture **targets,
								   crossplatform::Texture *depth) override;
		void DeactivateRenderTargets(crossplatform::DeviceContext &deviceContext) override;
		void SetViewports(crossplatform::DeviceContext &deviceContext, int count, const crossplatform::Viewport *viewports) override;
		void SetIndexBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::Buffer *buffer) override;
		void SetLayout(crossplatform::DeviceContext &deviceContext, crossplatform::Layout *layout) override;
		void CopyTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		void SetTopology(crossplatform::DeviceContext &deviceContext, crossplatform::Topology topology) override;
		// Saves no state: it only adopts the list, and RestoreRenderState does nothing. Code that
		// changes targets, viewports or buffers between the two has to set them back itself.
		void StoreRenderState(crossplatform::DeviceContext &deviceContext) override { TakeCommandList(deviceContext); }
		void RestoreRenderState(crossplatform::DeviceContext &) override {}
		void SetRenderState(crossplatform::DeviceContext &deviceContext, const crossplatform::RenderState *state) override;
		void PopRenderTargets(crossplatform::DeviceContext &) override {}
		void Resolve(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		void SaveTexture(crossplatform::Texture *, const char *) override {}

		// The host's command list, for the immediate context too.
		void SetD3D12Device(ID3D12GraphicsCommandList *list);
		// Queues a transition; flush issues the batch at once.
		void ResourceTransition(ID3D12Resource *resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after, bool flush = false,
								UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
		// Needed before recording work that relies on a transition queued with flush false, since
		// the GPU sees the new state only after the barrier is on the list.
		void FlushBarriers();
		// Keeps the object alive for kReleaseAge frames, then releases it.
		void DeferRelease(ID3D12DeviceChild *object, const std::string &name);

		ResourceBindingLimits GetResourceBindingLimits() const { return bindingLimits; }
		ID3D12RootSignature *GetRootSignature() const { return rootSignature; }
		// A CPU handle can be copied from but cannot be set as a root table, so a null view must
		// be copied into a shader-visible heap before a shader can meet it.
		D3D12_CPU_DESCRIPTOR_HANDLE GetNullConstantBufferView() const { return nullCbv; }
		D3D12_CPU_DESCRIPTOR_HANDLE GetNullShaderResourceView() const { return nullSrv; }
		D3D12_CPU_DESCRIPTOR_HANDLE GetNullUnorderedAccessView() const { return nullUav; }
		D3D12_CPU_DESCRIPTOR_HANDLE GetDummySampler() const { return dummySampler; }
		crossplatform::Texture *GetDummy2D() const { return dummy2D; }
		crossplatform::Texture *GetDummy3D() const { return dummy3D; }
		crossplatform::Texture *GetDummyCube() const { return dummyCube; }
		// Only the pointer is kept, so the description must stay alive until another one, or null,
		// is set.
		void SetCurrentInputLayout(const D3D12_INPUT_LAYOUT_DESC *layout) { currentInputLayout = layout; }
		const D3D12_INPUT_LAYOUT_DESC *GetCurrentInputLayout() const { return currentInputLayout; }
		D3D_PRIMITIVE_TOPOLOGY GetCurrentTopology() const { return currentTopology; }
		// Ticks per second. It starts at 0, so test it before dividing a timestamp difference by
		// it.
		UINT64 GetTimestampFrequency() const { return timestampFrequency; }
		// A pipeline must match the sample count and quality of the targets it draws to, so set
		// this whenever drawing moves between multisampled and single-sampled targets.
		void SetCurrentSampleDesc(int count, int quality)
		{
			sampleCount = count;
			sampleQuality = quality;
		}
		bool IsMsaaEnabled() const { return sampleCount != 1; }
		DXGI_SAMPLE_DESC GetCurrentSampleDesc() const { return {UINT(sampleCount), UINT(sampleQuality)}; }

		// The three override getters can return null, so callers must test them; the default
		// getters return references and always have a description to give.
		const D3D12_DEPTH_STENCIL_DESC *GetDepthStencilOverride() const { return depthStencilOverride; }
		const D3D12_BLEND_DESC *GetBlendOverride() const { return blendOverride; }
		const D3D12_RASTERIZER_DESC *GetRasterizerOverride() const { return rasterizerOverride; }
		const D3D12_BLEND_DESC &GetDefaultBlendDesc() const { return defaultBlendDesc; }
		const D3D12_RASTERIZER_DESC &GetDefaultRasterizerDesc() const { return defaultRasterizerDesc; }
		const D3D12_DEPTH_STENCIL_DESC &GetDefaultDepthStencilDesc() const { return defaultDepthStencilDesc; }
		// With frameIndex 7 this is heap 1, since 7 % 3 = 1, and frame 10 comes back to the same
		// heap. Ask for it anew each frame rather than keep the reference.
		Heap &GetFrameHeap() { return frameHeaps[frameIndex % kFrameCount]; }
		// Samplers need a heap of their own, because Direct3D 12 does not let them share one with
		// buffer and texture views.
		Heap &GetFrameOverrideSamplerHeap() { return frameOverrideSamplerHeaps[frameIndex % kFrameCount]; }
		Heap &GetRenderTargetHeap() { return renderTargetHeap; }
		Heap &GetDepthStencilHeap() { return depthStencilHeap; }
		int GetPendingBarrierCount() const { return barrierCount; }
		int GetBarrierCapacity() const { return barrierCapacity; }
		size_t GetReleaseListSize() const { return releaseList.size(); }

		// Every operation given a context records into that context's list.
		void TakeCommandList(crossplatform::DeviceContext &deviceContext);

	private:
		// Binds the record's targets and viewport on the command list.
		void BindTargets(crossplatform::DeviceContext &deviceContext, const crossplatform::TargetsAndViewport &targets);
		void ReleaseDeviceObjects();
		void CreateHeaps();
		void CreateNullDescriptors();
		void ReadTimestampFrequency();
		void LoadRootSignature();
		void BindPlaceholderDescriptors(Heap &frameHeap, Heap &samplerHeap);
		void AgeReleaseList();

		// Null while nothing overrides the defaults held below. The overriding description is not
		// owned, so it must outlive its use here.
		const D3D12_DEPTH_STENCIL_DESC *depthStencilOverride = nullptr;
		const D3D12_BLEND_DESC *blendOverride = nullptr;
		const D3D12_RASTERIZER_DESC *rasterizerOverride = nullptr;
		D3D12_DEPTH_STENCIL_DESC defaultDepthStencilDesc = {};
		D3D12_BLEND_DESC defaultBlendDesc = {};
		D3D12_RASTERIZER_DESC defaultRasterizerDesc = {};
		UINT64 timestampFrequency = 0;
		ID3D12Device *device = nullptr;						  // borrowed
		ID3D12GraphicsCommandList *commandList = nullptr; // borrowed
		// One heap per frame in flight: the GPU reads shader-visible descriptors when it executes,
		// so rewriting them while an earlier frame still runs would change what that frame sees.
		Heap frameHeaps[kFrameCount];
		Heap frameOverrideSamplerHeaps[kFrameCount];
		Heap samplerHeap;
		// One heap is enough for target views, as Direct3D 12 reads those descriptors when the
		// command is recorded, not when it executes.
		Heap renderTargetHeap;
		Heap depthStencilHeap;
		Heap nullHeap;
		ID3D12RootSignature *rootSignature = nullptr;
		ID3D12Resource *zeroConstants = nullptr; // what the null constant-buffer view reads
		crossplatform::Texture *dummy2D = nullptr;
		crossplatform::Texture *dummy3D = nullptr;
		crossplatform::Texture *dummyCube = nullptr;
		bool dummyTexelsPending = false;
		const D3D12_INPUT_LAYOUT_DESC *currentInputLayout = nullptr;
		// Drawing with an undefined topology is invalid, so one has to be set before the first
		// draw.
		D3D_PRIMITIVE_TOPOLOGY currentTopology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
		// The object pointers are raw, so erasing an entry does not release its object; Release
		// has to be called for each one first.
		std::vector<std::pair<int, std::pair<std::string, ID3D12DeviceChild *>>> releaseList;
		int barrierCapacity = 16;
		int barrierCount = 0;
		std::vector<D3D12_RESOURCE_BARRIER> pendingBarriers;
		int sampleCount = 1;
		int sampleQuality = 0;
		ResourceBindingLimits bindingLimits;
		D3D12_CPU_DESCRIPTOR_HANDLE nullCbv = {};
		D3D12_CPU_DESCRIPTOR_HANDLE nullSrv = {};
		D3D12_CPU_DESCRIPTOR_HANDLE nullUav = {};
		D3D12_CPU_DESCRIPTOR_HANDLE dummySampler = {};
		// Backs the texture overload of ActivateRenderTargets, which passes this record's address
		// on to the framebuffer stack. A local would be gone when that call returned. Each such
		// call overwrites it.
		crossplatform::TargetsAndViewport targetsAndViewport;
	};
}
