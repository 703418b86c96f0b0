/*
 * Keeps one upload-heap resource and the view that describes it to the input assembler. Both
 * Ensure methods go through Create, which retires the old resource, makes and fills a new one, and
 * leaves the caller to write the matching view. Map and Unmap then give the CPU direct access to
 * the current resource.
 */
#include "Platform/Direct3D12/Buffer.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/Layout.h"

#include <cstring>
#include <limits>

namespace vanto::dx12
{
	Buffer::~Buffer() { Buffer::InvalidateDeviceObjects(); }

	void Buffer::InvalidateDeviceObjects()
	{
		// Draws already recorded may still read it.
		if (auto *p = dynamic_cast<RenderPlatform *>(platform))
			p->DeferRelease(resource, "VertexOrIndexUpload");
		else
			SafeRelease(resource);
		// The views are cleared along with the resource, so a Create that fails afterwards leaves
		// no address of the old buffer behind.
		resource = nullptr;
		mapped = nullptr;
		size = 0;
		vertexBufferView = {};
		indexBufferView = {};
	}

	bool Buffer::Create(crossplatform::RenderPlatform *renderPlatform, uint64_t bytes, const void *data, const char *debugName)
	{
		// A filled buffer is replaced, never written while draws may read it.
		InvalidateDeviceObjects();
		// Assigned only after the old resource was handed to the platform it was made with.
		platform = renderPlatform;
		ID3D12Device *device = renderPlatform ? static_cast<ID3D12Device *>(renderPlatform->AsD3D12Device()) : nullptr;
		// Both view structures store their size in 32 bits, so a larger buffer could not be
		// described.
		if (!device || bytes == 0 || bytes > std::numeric_limits<uint32_t>::max())
		{
			VANTO_WARN << debugName << ": a buffer of " << bytes << " bytes cannot be made." << std::endl;
			return false;
		}
		const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_UPLOAD);
		const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(bytes);
		// Resources in an upload heap must be created in GENERIC_READ and stay in that state.
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ,
																  nullptr, IID_ID3D12Resource, reinterpret_cast<void **>(&resource))))
		{
			resource = nullptr;
			return false;
		}
		SetDebugName(resource, debugName);
		BookVideoMemory(device, resource, renderPlatform->GetMemoryInterface(), debugName);
		size = uint32_t(bytes);
		if (data)
		{
			void *to = nullptr;
			// An empty read range tells the driver that the CPU will not read the memory.
			const CD3DX12_RANGE nothing(0, 0);
			if (SUCCEEDED(resource->Map(0, &nothing, &to)) && to)
			{
				std::memcpy(to, data, size);
				resource->Unmap(0, nullptr);
			}
		}
		return true;
	}

	void Buffer::EnsureVertexBuffer(crossplatform::RenderPlatform *renderPlatform, int vertexCount, const crossplatform::Layout *layout,
									const void *data, bool, bool)
	{
		stride = layout ? layout->GetStructSize() : 0;
		// Multiplying in 64 bits lets Create see the true size: 100,000,000 vertices of 48 bytes
		// are 4,800,000,000 bytes and are refused, where a 32-bit product would wrap to a smaller
		// number.
		if (vertexCount <= 0 || stride <= 0 || !Create(renderPlatform, uint64_t(vertexCount) * uint64_t(stride), data, "VertexUpload"))
		{
			// Create reports its own refusals, so only the cases that never reached it are
			// reported here.
			if (vertexCount <= 0 || stride <= 0)
				VANTO_WARN << "VertexUpload: " << vertexCount << " vertices of " << stride << " bytes make no buffer." << std::endl;
			return;
		}
		vertexBufferView = {resource->GetGPUVirtualAddress(), size, UINT(stride)};
	}

	void Buffer::EnsureIndexBuffer(crossplatform::RenderPlatform *renderPlatform, int indexCount, int bytesPerIndex, const void *data)
	{
		stride = bytesPerIndex;
		if (bytesPerIndex != 2 && bytesPerIndex != 4)
		{
			// Direct3D reads indices of 16 or 32 bits only.
			VANTO_WARN << "Improve this! Indices of " << bytesPerIndex << " bytes make no index buffer." << std::endl;
			// The previous index buffer is dropped too, so its view is not left beside the new
			// stride.
			InvalidateDeviceObjects();
			return;
		}
		if (indexCount <= 0 || !Create(renderPlatform, uint64_t(indexCount) * uint64_t(bytesPerIndex), data, "IndexUpload"))
			return;
		indexBufferView = {resource->GetGPUVirtualAddress(), size, bytesPerIndex == 4 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT};
	}

	void *Buffer::Map(crossplatform::DeviceContext &)
	{
		mapped = nullptr;
		const CD3DX12_RANGE nothing(0, 0);
		if (resource && FAILED(resource->Map(0, &nothing, &mapped)))
			mapped = nullptr;
		return mapped;
	}

	void Buffer::Unmap(crossplatform::DeviceContext &)
	{
		// The written range is all of it: an empty one would say nothing was written.
		if (resource && mapped)
			resource->Unmap(0, nullptr);
		mapped = nullptr;
	}
}
