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
		// RestoreDeviceObjects creates the buffer for the size rounded up to
		// 16 bytes, without uploading the data; Apply uploads size bytes (not
		// the rounded size) and the caller binds the buffer.
		VANTO_PLATFORM_CONSTANT_BUFFER_OVERRIDES

		ID3D11Buffer *GetD3D11Buffer() const { return buffer; }
		unsigned GetByteSize() const { return byteSize; }
		void CreateBuffers(crossplatform::RenderPlatform *renderPlatform, const void *initialData);

	private:
		ID3D11Buffer *buffer = nullptr;
		unsigned byteSize = 0;
	};
}
