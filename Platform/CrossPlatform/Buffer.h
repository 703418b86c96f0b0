/*
 * An abstract GPU buffer that a back end fills through either Ensure call and opens to the CPU
 * between Map and Unmap. The macro at the end declares the destructor and an override for each
 * pure virtual method, so a new pure virtual belongs in that list too. Since it declares ~Buffer,
 * the back end's class must itself be named Buffer.
 */
#pragma once
// Vertex and index buffers.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Forward.h"

namespace vanto::crossplatform
{
	class Buffer : public base::NonCopyable
	{
	public:
		virtual ~Buffer() = default;
		virtual void InvalidateDeviceObjects() = 0;
		// This and the other native-handle accessors return null unless a back end overrides them,
		// so a caller has to check the result.
		virtual void *AsD3D11Buffer() { return nullptr; }
		virtual void *AsD3D11Resource() { return nullptr; }
		virtual void *AsApiBuffer() { return nullptr; }
		// stride becomes the layout's struct size.
		virtual void EnsureVertexBuffer(RenderPlatform *renderPlatform, int vertexCount, const Layout *layout, const void *data,
										bool cpuAccess = false, bool streamOutTarget = false) = 0;
		// stride becomes bytes per index.
		virtual void EnsureIndexBuffer(RenderPlatform *renderPlatform, int indexCount, int bytesPerIndex, const void *data) = 0;
		virtual void *Map(DeviceContext &deviceContext) = 0;
		virtual void Unmap(DeviceContext &deviceContext) = 0;
		virtual void *GetVertexBufferView() { return nullptr; }
		virtual void *GetIndexBufferView() { return nullptr; }

		// Bytes per element, 0 until an Ensure call sets it.
		int stride = 0;
	};
}

// The overrides every back end's buffer declares, kept as one list.
#define VANTO_BUFFER_OVERRIDES \
	~Buffer() override; \
	void InvalidateDeviceObjects() override; \
	void EnsureVertexBuffer(crossplatform::RenderPlatform *renderPlatform, int vertexCount, const crossplatform::Layout *layout, \
							const void *data, bool cpuAccess = false, bool streamOutTarget = false) override; \
	void EnsureIndexBuffer(crossplatform::RenderPlatform *renderPlatform, int indexCount, int bytesPerIndex, const void *data) override; \
	void *Map(crossplatform::DeviceContext &deviceContext) override; \
	void Unmap(crossplatform::DeviceContext &deviceContext) override;
