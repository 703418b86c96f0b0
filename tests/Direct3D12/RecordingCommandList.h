/*
 * Implements the whole command list interface in plain memory, so platform code can issue commands
 * to it as to a real list and a test can then read the public fields. Draws, dispatches, barrier
 * batches and root tables pile up in call order, while heaps, scissors, targets and topology hold
 * only what the last call set. Nothing clears the records between uses, neither Reset nor
 * ClearState, so a test that wants a fresh start clears the fields itself or makes a new object.
 * Commands with an empty body leave no trace, so their absence from the fields proves nothing.
 */
#pragma once
// A graphics command list that records nothing for the GPU: it keeps the
// barrier batches, descriptor heaps, root tables, topology, draws and
// dispatches that the platform issued, so tests can read what was recorded.
#include "Platform/Direct3D12/D3D12Api.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vanto::test
{
	// Every pure virtual method of the interface needs an override here, even an empty one, or the
	// class stays abstract and no test can create it.
	class RecordingCommandList final : public ID3D12GraphicsCommandList
	{
	public:
		using Table = std::pair<UINT, uint64_t>;
		using Call = std::array<UINT, 4>;

		// One inner vector for each ResourceBarrier call, so two barriers in one batch (one entry
		// of size 2) can be told from two separate calls (two entries of size 1). The barriers are
		// copied, but the resources they point to gain no reference.
		std::vector<std::vector<D3D12_RESOURCE_BARRIER>> barrierCalls;
		// Plain pointers without a reference, replaced as a whole by each SetDescriptorHeaps.
		std::vector<ID3D12DescriptorHeap *> boundHeaps;
		// Pairs of root parameter index and GPU handle address. Binding the same index twice keeps
		// both pairs, so the later one is the binding in force.
		std::vector<Table> computeTables;
		std::vector<Table> graphicsTables;
		// Vertex count, instance count, first vertex and first instance, in that order. Indexed
		// draws are not entered.
		std::vector<Call> draws;
		std::vector<Call> dispatches;
		// Stays undefined until the first IASetPrimitiveTopology, so a test can see that none was
		// set.
		D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
		std::vector<D3D12_RECT> scissors; // of the last call
		std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> targets;
		// The caller's own pointer, not a copy of the handle, so it may be dereferenced only while
		// the caller's handle still exists. Null after a call means that no depth target was
		// bound.
		const D3D12_CPU_DESCRIPTOR_HANDLE *depthTarget = nullptr;
		// Counts CopyResource alone. Copies of buffer or texture regions and of tiles do not raise
		// it.
		int copies = 0;
		int resolves = 0;

		// COM asks for the result to be null when an interface is refused. Every request is
		// refused, even one for the list's own interface.
		HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override
		{
			*object = nullptr;
			return E_NOINTERFACE;
		}
		// No references are counted and Release never deletes, so the object belongs to the test
		// that made it and may live on the stack. The constant 1 must not be read as a real count.
		ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
		ULONG STDMETHODCALLTYPE Release() override { return 1; }
		HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return S_OK; }
		HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return S_OK; }
		HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override { return S_OK; }
		HRESULT STDMETHODCALLTYPE SetName(const WCHAR *) override { return S_OK; }
		// Fails without writing to the result pointer, so a caller has to look at the return code
		// before using it.
		HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void **) override { return E_NOINTERFACE; }
		D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return D3D12_COMMAND_LIST_TYPE_DIRECT; }
		HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
		// Reports success but keeps all records, so the commands of several frames add up in the
		// same vectors.
		HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator *, ID3D12PipelineState *) override { return S_OK; }
		HRESULT STDMETHODCALLTYPE ClearState(ID3D12PipelineState *) override { return S_OK; }
		void STDMETHODCALLTYPE DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance) override { draws.push_back({vertexCount, instanceCount, startVertex, startInstance}); }
		void STDMETHODCALLTYPE DrawIndexedInstanced(UINT, UINT, UINT, INT, UINT) override {}
		// The fourth element only fills up the shared Call type: Dispatch(8, 4, 1) is kept as {8,
		// 4, 1, 0}.
		void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override { dispatches.push_back({x, y, z, 0}); }
		void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource *, UINT64, ID3D12Resource *, UINT64, UINT64) override {}
		void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION *, UINT, UINT, UINT, const D3D12_TEXTURE_COPY_LOCATION *, const D3D12_BOX *) override {}
		void STDMETHODCALLTYPE CopyResource(ID3D12Resource *, ID3D12Resource *) override { ++copies; }
		void STDMETHODCALLTYPE CopyTiles(ID3D12Resource *, const D3D12_TILED_RESOURCE_COORDINATE *, const D3D12_TILE_REGION_SIZE *, ID3D12Resource *, UINT64, D3D12_TILE_COPY_FLAGS) override {}
		void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource *, UINT, ID3D12Resource *, UINT, DXGI_FORMAT) override { ++resolves; }
		void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY t) override { topology = t; }
		void STDMETHODCALLTYPE RSSetViewports(UINT, const D3D12_VIEWPORT *) override {}
		// Copies the rectangles, since the caller's array may be gone by the time the test reads
		// them. A count of 0 leaves the vector empty.
		void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT *rects) override { scissors.assign(rects, rects + count); }
		void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT *) override {}
		void STDMETHODCALLTYPE OMSetStencilRef(UINT) override {}
		void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState *) override {}
		// Builds the inner vector from the pointer range, one copy for each barrier in the batch.
		void STDMETHODCALLTYPE ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER *barriers) override { barrierCalls.emplace_back(barriers, barriers + count); }
		void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList *) override {}
		void STDMETHODCALLTYPE SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap *const *heaps) override { boundHeaps.assign(heaps, heaps + count); }
		void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature *) override {}
		void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature *) override {}
		// Compute and graphics tables go to separate vectors, so a table bound for the wrong kind
		// of pipeline shows up in a test.
		void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) override { computeTables.push_back({index, handle.ptr}); }
		void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) override { graphicsTables.push_back({index, handle.ptr}); }
		// Root constants and root views are dropped, here and in the methods below. Only
		// descriptor tables can be checked.
		void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT, UINT, UINT) override {}
		void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT, UINT, UINT) override {}
		void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT, UINT, const void *, UINT) override {}
		void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT, UINT, const void *, UINT) override {}
		void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE SetComputeRootShaderResourceView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE SetGraphicsRootShaderResourceView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE SetComputeRootUnorderedAccessView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE SetGraphicsRootUnorderedAccessView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
		void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW *) override {}
		void STDMETHODCALLTYPE IASetVertexBuffers(UINT, UINT, const D3D12_VERTEX_BUFFER_VIEW *) override {}
		void STDMETHODCALLTYPE SOSetTargets(UINT, UINT, const D3D12_STREAM_OUTPUT_BUFFER_VIEW *) override {}
		void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE *handles, BOOL, const D3D12_CPU_DESCRIPTOR_HANDLE *depth) override
		{
			// A call with a count of 0, as for drawing to depth alone, empties the targets of the
			// call before.
			targets.assign(handles, handles + count);
			depthTarget = depth;
		}
		void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CLEAR_FLAGS, FLOAT, UINT8, UINT, const D3D12_RECT *) override {}
		void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE, const FLOAT *, UINT, const D3D12_RECT *) override {}
		void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE, ID3D12Resource *, const UINT *, UINT, const D3D12_RECT *) override {}
		void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE, ID3D12Resource *, const float *, UINT, const D3D12_RECT *) override {}
		void STDMETHODCALLTYPE DiscardResource(ID3D12Resource *, const D3D12_DISCARD_REGION *) override {}
		// Query calls are accepted and forgotten, so no result is ever written to the buffer given
		// to ResolveQueryData.
		void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT) override {}
		void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT) override {}
		void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT, UINT, ID3D12Resource *, UINT64) override {}
		void STDMETHODCALLTYPE SetPredication(ID3D12Resource *, UINT64, D3D12_PREDICATION_OP) override {}
		void STDMETHODCALLTYPE SetMarker(UINT, const void *, UINT) override {}
		void STDMETHODCALLTYPE BeginEvent(UINT, const void *, UINT) override {}
		void STDMETHODCALLTYPE EndEvent() override {}
		void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature *, UINT, ID3D12Resource *, UINT64, ID3D12Resource *, UINT64) override {}
	};
}
