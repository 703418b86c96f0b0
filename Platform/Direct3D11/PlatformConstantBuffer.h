#pragma once
// The Direct3D 11 buffer of a typed constant buffer: the typed buffer keeps
// the data on the CPU; each bind to an effect uploads it here first.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/PlatformConstantBuffer.h"

namespace vanto::dx11
{
	class PlatformConstantBuffer : public crossplatform::PlatformConstantBuffer
	{
	public:
		~PlatformConstantBuffer() override;
		// Creates the buffer for the size rounded up to 16 bytes; the data
		// is not uploaded here.
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform, size_t size, const void *addr) override;
		void InvalidateDeviceObjects() override;
		void LinkToEffect(crossplatform::Effect *, const char *, int) override {}
		// Uploads size bytes (not the rounded size); the caller binds the buffer.
		void Apply(crossplatform::DeviceContext &deviceContext, size_t size, const void *addr) override;
		void Unbind(crossplatform::DeviceContext &) override {}

		ID3D11Buffer *GetD3D11Buffer() const { return buffer; }
		unsigned GetByteSize() const { return byteSize; }
		void CreateBuffers(crossplatform::RenderPlatform *renderPlatform, const void *initialData);

	private:
		ID3D11Buffer *buffer = nullptr;
		unsigned byteSize = 0;
	};
}
