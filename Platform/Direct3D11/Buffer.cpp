/*
 * Makes, maps and releases a single ID3D11Buffer. Each Ensure call drops the old buffer, remembers
 * the platform and stride, works out a checked byte size and creates the new buffer, so a call
 * that makes nothing leaves the object empty. The platform's map type links creation to mapping:
 * it picks the usage here and the kind of map later, and the two must agree. Video memory is
 * recorded on creation and again on release through the platform's memory interface.
 */
#include "Platform/Direct3D11/Buffer.h"
#include "Platform/Direct3D11/NativeHandles.h"

#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Layout.h"

#include <climits>

namespace vanto::dx11
{
	namespace
	{
		// The byte width of count elements of size bytes, or 0 when it does not fit.
		UINT ByteWidth(int count, int size)
		{
			// The product is formed in 64 bits so that it can be compared before narrowing: 70000
			// elements of 70000 bytes are 4900000000, above UINT_MAX, and give 0.
			if (count <= 0 || size <= 0 || int64_t(count) * int64_t(size) > int64_t(UINT_MAX))
				return 0;
			return UINT(int64_t(count) * int64_t(size));
		}
	}

	Buffer::~Buffer()
	{
		Release();
	}

	void Buffer::InvalidateDeviceObjects()
	{
		Release();
	}

	void Buffer::Release()
	{
		// Recorded while the pointer still identifies the buffer, since SafeRelease comes next.
		if (buffer && renderPlatform && renderPlatform->GetMemoryInterface())
			renderPlatform->GetMemoryInterface()->RecordVideoDeallocation(buffer);
		SafeRelease(buffer);
		mapped = {};
	}

	void Buffer::EnsureVertexBuffer(crossplatform::RenderPlatform *r, int vertexCount, const crossplatform::Layout *layout, const void *data,
									bool cpuAccess, bool streamOutTarget)
	{
		// Must come before renderPlatform is replaced, so that the old buffer is recorded as freed
		// with the platform it was made for.
		Release();
		renderPlatform = r;
		// A null layout gives size 0, which ends in the early return below.
		const int structSize = layout ? layout->GetStructSize() : 0;
		stride = structSize;
		ID3D11Device *device = DeviceOf(r);
		const UINT bytes = ByteWidth(vertexCount, structSize);
		if (!device || !bytes)
		{
			if (device)
				VANTO_WARN << "Vertex buffer of " << vertexCount << " vertices of " << structSize << " bytes: nothing to make" << std::endl;
			return;
		}
		// Direct3D allows a discarding map on dynamic buffers and not on default ones, so the
		// usage follows the map type.
		const bool dynamic = cpuAccess && static_cast<RenderPlatform *>(r)->GetMapType() == D3D11_MAP_WRITE_DISCARD;
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = bytes;
		desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_VERTEX_BUFFER | (streamOutTarget ? D3D11_BIND_STREAM_OUTPUT : 0);
		desc.CPUAccessFlags = cpuAccess ? D3D11_CPU_ACCESS_WRITE : 0;
		// The two pitches have no meaning for a buffer and stay zero.
		const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
		V_CHECK(device->CreateBuffer(&desc, data ? &initial : nullptr, &buffer));
		if (buffer && r->GetMemoryInterface())
			r->GetMemoryInterface()->RecordVideoAllocation(buffer, int(bytes), "vertex buffer");
	}

	void Buffer::EnsureIndexBuffer(crossplatform::RenderPlatform *r, int indexCount, int bytesPerIndex, const void *data)
	{
		Release();
		renderPlatform = r;
		stride = bytesPerIndex;
		ID3D11Device *device = DeviceOf(r);
		const UINT bytes = ByteWidth(indexCount, bytesPerIndex);
		if (!device)
			return;
		// An immutable buffer takes its contents when it is made.
		if (!bytes || !data)
		{
			VANTO_WARN << "Index buffer of " << indexCount << " indices of " << bytesPerIndex << " bytes"
					   << (data ? "" : " without data") << ": nothing to make" << std::endl;
			return;
		}
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = bytes;
		desc.Usage = D3D11_USAGE_IMMUTABLE;
		desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
		desc.StructureByteStride = UINT(bytesPerIndex);
		const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
		device->CreateBuffer(&desc, &initial, &buffer);
		// A failed creation shows here as a null buffer, and then nothing is recorded.
		if (buffer && r->GetMemoryInterface())
			r->GetMemoryInterface()->RecordVideoAllocation(buffer, int(bytes), "index buffer");
	}

	void *Buffer::Map(crossplatform::DeviceContext &deviceContext)
	{
		auto *context = static_cast<ID3D11DeviceContext *>(deviceContext.platform_context);
		if (!context || !buffer)
			return nullptr;
		auto *r = static_cast<RenderPlatform *>(deviceContext.renderPlatform);
		// A discarding map gives up the old contents, so the caller has to write everything it
		// will draw.
		const D3D11_MAP type = r ? r->GetMapType() : D3D11_MAP_WRITE_DISCARD;
		// Cleared first, so that a failed map returns null and not the pointer of an earlier one.
		mapped = {};
		V_CHECK(context->Map(buffer, 0, type, 0, &mapped));
		return mapped.pData;
	}

	// The pointer returned by Map must not be used after this.
	void Buffer::Unmap(crossplatform::DeviceContext &deviceContext)
	{
		auto *context = static_cast<ID3D11DeviceContext *>(deviceContext.platform_context);
		if (context && buffer)
			context->Unmap(buffer, 0);
	}
}
