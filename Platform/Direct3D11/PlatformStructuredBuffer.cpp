/*
 * Creates the GPU memory of one structured buffer, lets the CPU fill it and brings GPU results
 * back. RestoreDeviceObjects has to run first. Writes go through GetBuffer, which leaves the
 * buffer mapped until an Apply method unmaps it, or through SetData, which maps and unmaps in one
 * call. Results take CopyToReadBuffer, then OpenReadBuffer and CloseReadBuffer around the read.
 * The mapping and copying methods keep their context in lastContext, because the later unmap has
 * to go to the same one.
 */
#include "Platform/Direct3D11/PlatformStructuredBuffer.h"
#include "Platform/Direct3D11/NativeHandles.h"

#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <utility>

namespace vanto::dx11
{
	namespace
	{
		// A view of count structured elements from the first (a shader-resource
		// or an unordered-access view description).
		template <typename Desc, typename Dimension>
		Desc ElementsView(Dimension dimension, int count)
		{
			Desc d = {};
			d.Format = DXGI_FORMAT_UNKNOWN;
			d.ViewDimension = dimension;
			d.Buffer.FirstElement = 0;
			d.Buffer.NumElements = UINT(count);
			return d;
		}

		// The effect's variable of that name, with the warning when it has none.
		ID3DX11EffectVariable *VariableOf(crossplatform::Effect *effect, const char *name, bool unorderedAccess)
		{
			// The cast holds only for effects made by this back end. A null effect, or one without
			// a runtime effect, gives null, and the callers then bind nothing.
			auto *d3d = static_cast<Effect *>(effect);
			ID3DX11Effect *runtime = d3d ? d3d->Runtime() : nullptr;
			if (!runtime)
				return nullptr;
			// The effects library answers an unknown name with an invalid variable object, not
			// with null, so the conversions and IsValid need no null test.
			ID3DX11EffectVariable *variable = runtime->GetVariableByName(name ? name : "");
			variable = unorderedAccess ? variable->AsUnorderedAccessView() : variable->AsShaderResource();
			if (!variable->IsValid())
			{
				VANTO_WARN << "Constant Buffer not found: " << (name ? name : "") << ", in effect " << d3d->GetName() << std::endl;
				if (!d3d->GetSourcePath().empty())
					std::cerr << d3d->GetSourcePath() << "(0): warning B0001: See effect file." << std::endl;
			}
			return variable;
		}
	}

	PlatformStructuredBuffer::~PlatformStructuredBuffer()
	{
		InvalidateDeviceObjects();
	}

	// RestoreDeviceObjects picks the usage of a buffer the CPU writes from this answer, and
	// GetBuffer and SetData map with it. The platform's map type therefore has to stay the same
	// for the buffer's life: WRITE_DISCARD needs a dynamic buffer.
	D3D11_MAP PlatformStructuredBuffer::WriteMapType() const
	{
		auto *r = static_cast<RenderPlatform *>(renderPlatform);
		return r ? r->GetMapType() : D3D11_MAP_WRITE_DISCARD;
	}

	void PlatformStructuredBuffer::Record(ID3D11Buffer *b, UINT bytes, const char *label)
	{
		if (b && renderPlatform && renderPlatform->GetMemoryInterface())
			renderPlatform->GetMemoryInterface()->RecordVideoAllocation(b, int(bytes), label);
	}

	void PlatformStructuredBuffer::Forget(ID3D11Buffer *&b)
	{
		if (b && renderPlatform && renderPlatform->GetMemoryInterface())
			renderPlatform->GetMemoryInterface()->RecordVideoDeallocation(b);
		SafeRelease(b);
	}

	void PlatformStructuredBuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r, int elementCount, int unitSize, bool computable,
														bool cpuRead, void *initData)
	{
		// The old buffers go first, while renderPlatform still is the platform whose memory
		// interface recorded them.
		InvalidateDeviceObjects();
		renderPlatform = r;
		cpu_read = cpuRead;
		counter = 0;
		auto *device = static_cast<ID3D11Device *>(r ? r->AsD3D11Device() : nullptr);
		if (!device)
			return;
		// A size that does not fit a buffer makes nothing, with a line.
		if (elementCount <= 0 || unitSize <= 0 || int64_t(elementCount) * int64_t(unitSize) > int64_t(UINT_MAX))
		{
			// The product is tested in 64 bits: 100000 elements of 65536 bytes come to 6553600000,
			// above the 4294967295 that ByteWidth can hold, while a 32-bit product would have
			// wrapped to a smaller size.
			VANTO_WARN << "Structured buffer of " << elementCount << " elements of " << unitSize << " bytes: nothing to make" << std::endl;
			return;
		}
		count = elementCount;
		stride = unitSize;
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = UINT(count) * UINT(stride);
		desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
		desc.StructureByteStride = UINT(stride);
		if (computable)
		{
			desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
			desc.Usage = D3D11_USAGE_DEFAULT;
		}
		else
		{
			desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
			desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
			desc.Usage = WriteMapType() == D3D11_MAP_WRITE_DISCARD ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
		}
		const D3D11_SUBRESOURCE_DATA initial = {initData, 0, 0};
		// Without initData the pointer itself must be null, since CreateBuffer rejects a
		// description that has no memory behind it.
		const D3D11_SUBRESOURCE_DATA *data = initData ? &initial : nullptr;
		HRESULT hr = device->CreateBuffer(&desc, data, &buffer);
		if (FAILED(hr))
			VANTO_BREAK("CreateBuffer failed: " << GetSystemErrorText(hr));
		Record(buffer, desc.ByteWidth, "dx11::PlatformStructuredBuffer main buffer");
		if (cpuRead && computable)
		{
			D3D11_BUFFER_DESC read = desc;
			// A staging resource may not have bind flags. The size stays that of the main buffer,
			// as CopyResource needs equal sizes.
			read.BindFlags = 0;
			read.Usage = D3D11_USAGE_STAGING;
			read.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
			for (ID3D11Buffer *&s : staging)
			{
				device->CreateBuffer(&read, data, &s);
				Record(s, read.ByteWidth, "dx11::PlatformStructuredBuffer staging");
			}
		}
		if (!buffer)
			return;
		const auto srv = ElementsView<D3D11_SHADER_RESOURCE_VIEW_DESC>(D3D11_SRV_DIMENSION_BUFFER, count);
		hr = device->CreateShaderResourceView(buffer, &srv, &shaderResourceView);
		if (FAILED(hr))
			VANTO_BREAK("CreateShaderResourceView failed: " << GetSystemErrorText(hr));
		if (computable)
		{
			const auto uav = ElementsView<D3D11_UNORDERED_ACCESS_VIEW_DESC>(D3D11_UAV_DIMENSION_BUFFER, count);
			hr = device->CreateUnorderedAccessView(buffer, &uav, &unorderedAccessView);
			if (FAILED(hr))
				VANTO_BREAK("CreateUnorderedAccessView failed: " << GetSystemErrorText(hr));
			SetDebugObjectName(unorderedAccessView, "PlatformStructuredBuffer unorderedAccessView");
		}
	}

	void PlatformStructuredBuffer::Unmap()
	{
		if (lastContext && buffer && mapped.pData)
			lastContext->Unmap(buffer, 0);
		mapped.pData = nullptr;
	}

	void PlatformStructuredBuffer::InvalidateDeviceObjects()
	{
		// Unmapping comes before the releases because it needs the buffers alive.
		Unmap();
		if (lastContext && staging[3] && readBack.pData)
			lastContext->Unmap(staging[3], 0);
		readBack = {};
		SafeRelease(unorderedAccessView);
		SafeRelease(shaderResourceView);
		for (ID3D11Buffer *&s : staging)
			Forget(s);
		count = 0;
		Forget(buffer);
	}

	void PlatformStructuredBuffer::Apply(crossplatform::DeviceContext &, crossplatform::Effect *effect, const char *name)
	{
		Unmap();
		if (ID3DX11EffectVariable *variable = VariableOf(effect, name, false))
			variable->SetResource(shaderResourceView);
	}

	void PlatformStructuredBuffer::ApplyAsUnorderedAccessView(crossplatform::DeviceContext &, crossplatform::Effect *effect, const char *name)
	{
		Unmap();
		if (ID3DX11EffectVariable *variable = VariableOf(effect, name, true))
			variable->SetUnorderedAccessView(unorderedAccessView);
	}

	// Repeated calls return the same pointer until the buffer is unmapped; null means no buffer,
	// no context or a failed map. With WRITE_DISCARD the old contents are lost, so the caller has
	// to write each element that shaders will read.
	void *PlatformStructuredBuffer::GetBuffer(crossplatform::DeviceContext &deviceContext)
	{
		lastContext = ContextOf(deviceContext);
		if (!mapped.pData && lastContext && buffer)
		{
			if (FAILED(lastContext->Map(buffer, 0, WriteMapType(), 0, &mapped)))
				mapped.pData = nullptr;
		}
		return mapped.pData;
	}

	void PlatformStructuredBuffer::SetData(crossplatform::DeviceContext &deviceContext, void *data)
	{
		lastContext = ContextOf(deviceContext);
		if (!lastContext)
		{
			VANTO_BREAK_ONCE("Uninitialized device context");
			return;
		}
		if (!buffer || !data)
			return;
		D3D11_MAPPED_SUBRESOURCE m = {};
		if (FAILED(lastContext->Map(buffer, 0, WriteMapType(), 0, &m)) || !m.pData)
		{
			VANTO_BREAK_ONCE("Map failed");
			mapped.pData = nullptr;
			return;
		}
		// The whole buffer is copied, so data must hold at least count times stride bytes.
		std::memcpy(m.pData, data, size_t(count) * size_t(stride));
		lastContext->Unmap(buffer, 0);
		mapped.pData = nullptr;
	}

	void PlatformStructuredBuffer::CopyToReadBuffer(crossplatform::DeviceContext &deviceContext)
	{
		lastContext = ContextOf(deviceContext);
		// Without staging buffers (not computable or not CPU-readable) there is nowhere to copy to.
		if (!lastContext || !buffer || !staging[0])
			return;
		// Three swaps rotate the ring by one: copies A B C D become D A B C. The oldest lands in
		// slot 0, where CopyResource overwrites it, and slot 3 then holds the copy made three
		// calls earlier.
		std::swap(staging[3], staging[2]);
		std::swap(staging[2], staging[1]);
		std::swap(staging[1], staging[0]);
		++counter;
		lastContext->CopyResource(staging[0], buffer);
	}

	const void *PlatformStructuredBuffer::OpenReadBuffer(crossplatform::DeviceContext &deviceContext)
	{
		lastContext = ContextOf(deviceContext);
		readBack = {};
		// Slot 3 first holds a real copy after the fourth CopyToReadBuffer; before that it has
		// only its creation contents.
		if (counter < 4 || !lastContext || !staging[3])
			return nullptr;
		int attempts = 0;
		HRESULT hr;
		do
		{
			++attempts;
			// DO_NOT_WAIT makes Map return at once while the GPU is still busy, so the loop spins
			// until the copy is finished and can count the tries.
			hr = lastContext->Map(staging[3], 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &readBack);
		} while (hr == DXGI_ERROR_WAS_STILL_DRAWING);
		if (attempts > 1)
		{
			VANTO_WARN << "PlatformStructuredBuffer::OpenReadBuffer waited " << attempts << " times." << std::endl;
			VANTO_WARN_ONCE << "PlatformStructuredBuffer::OpenReadBuffer waited " << attempts << " times." << std::endl;
		}
		if (FAILED(hr))
			readBack.pData = nullptr;
		return readBack.pData;
	}

	// Has to run before the next CopyToReadBuffer, which would move the mapped buffer out of slot
	// 3.
	void PlatformStructuredBuffer::CloseReadBuffer(crossplatform::DeviceContext &)
	{
		if (readBack.pData && lastContext && staging[3])
			lastContext->Unmap(staging[3], 0);
		readBack = {};
		lastContext = nullptr;
	}
}
