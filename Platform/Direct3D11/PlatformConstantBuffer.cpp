/*
 * Owns one constant buffer and refills it from CPU memory. RestoreDeviceObjects fixes the size and
 * creates the buffer; Apply then writes it by mapping or by an update, depending on the platform's
 * map type. Creation and release are both reported to the memory interface when there is one.
 * Apply only fills the buffer and binds it to no shader stage.
 */
#include "Platform/Direct3D11/PlatformConstantBuffer.h"

#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <cstring>

namespace vanto::dx11
{
	namespace
	{
		// Without state saving (renderer type 1002) buffers have default
		// usage, which takes no CPU access: they are written by an update.
		bool Dynamic(crossplatform::RenderPlatform *r)
		{
			return static_cast<RenderPlatform *>(r)->GetMapType() == D3D11_MAP_WRITE_DISCARD;
		}
	}

	PlatformConstantBuffer::~PlatformConstantBuffer()
	{
		InvalidateDeviceObjects();
	}

	void PlatformConstantBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, size_t size, const void *)
	{
		InvalidateDeviceObjects();
		if (!r)
			return;
		// Constant buffer sizes must be multiples of 16 bytes: 20 is rounded up to 32, while 64
		// stays 64.
		byteSize = unsigned((size + 15) / 16 * 16);
		CreateBuffers(r, nullptr);
	}

	void PlatformConstantBuffer::CreateBuffers(crossplatform::RenderPlatform *r, const void *initialData)
	{
		renderPlatform = r;
		// The deallocation is recorded before the release, while the pointer still identifies the
		// buffer.
		if (r && r->GetMemoryInterface() && buffer)
			r->GetMemoryInterface()->RecordVideoDeallocation(buffer);
		SafeRelease(buffer);
		auto *device = static_cast<ID3D11Device *>(r ? r->AsD3D11Device() : nullptr);
		if (!device)
			return;
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = byteSize;
		desc.Usage = Dynamic(r) ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
		desc.CPUAccessFlags = Dynamic(r) ? D3D11_CPU_ACCESS_WRITE : 0;
		// A buffer made with its contents is booked like any other.
		const D3D11_SUBRESOURCE_DATA data = {initialData, 0, 0};
		device->CreateBuffer(&desc, initialData ? &data : nullptr, &buffer);
		if (buffer && r->GetMemoryInterface())
			r->GetMemoryInterface()->RecordVideoAllocation(buffer, int(byteSize), "PlatformConstantBuffer");
	}

	void PlatformConstantBuffer::Apply(crossplatform::DeviceContext &deviceContext, size_t size, const void *addr)
	{
		if (!buffer)
		{
			VANTO_WARN << "Attempting to apply an uninitialized Constant Buffer" << std::endl;
			return;
		}
		auto *context = static_cast<ID3D11DeviceContext *>(deviceContext.platform_context);
		if (!context || !addr)
			return;
		// Never more than the buffer holds.
		const size_t bytes = size < byteSize ? size : byteSize;
		// Usage was chosen by the same test at creation, so the platform's map type must not
		// change while the buffer exists.
		if (!Dynamic(renderPlatform))
		{
			if (bytes == byteSize)
				context->UpdateSubresource(buffer, 0, nullptr, addr, 0, 0);
			else
			{
				// An update without a box reads byteSize bytes from its source, so shorter data is
				// first copied into a zero-filled block of full size.
				std::vector<uint8_t> padded(byteSize, 0);
				std::memcpy(padded.data(), addr, bytes);
				context->UpdateSubresource(buffer, 0, nullptr, padded.data(), 0, 0);
			}
			return;
		}
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		const HRESULT hr = context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
		if (FAILED(hr))
		{
			std::cerr << __FILE__ << "(" << __LINE__ << "): error B0001: V_CHECK error, return value is " << GetSystemErrorText(hr) << std::endl;
			base::detail::BreakIfDebugging();
			return;
		}
		// Discarding hands out fresh memory, so draws already queued keep the old contents.
		std::memcpy(mapped.pData, addr, bytes);
		context->Unmap(buffer, 0);
	}

	// May run repeatedly: without a buffer, no deallocation is recorded. byteSize is kept.
	void PlatformConstantBuffer::InvalidateDeviceObjects()
	{
		if (renderPlatform && renderPlatform->GetMemoryInterface() && buffer)
			renderPlatform->GetMemoryInterface()->RecordVideoDeallocation(buffer);
		SafeRelease(buffer);
	}
}
