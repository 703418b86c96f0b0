/*
 * Gives one buffer object of the render platform an element type, so that sizes are counted in T
 * and CPU pointers come back as T. RestoreDeviceObjects has to come first: while there is no
 * platform object, the calls that use the buffer report an error and return. Otherwise those calls
 * only forward to it. InvalidateDeviceObjects, which the destructor also runs, ends the cycle, and
 * a later restore starts it again.
 */
#pragma once
// Typed structured buffers: arrays of T that shaders read or write.
#include "Base/DeleteAndNull.h"
#include "Base/NonCopyable.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::crossplatform
{
	class Effect;
	struct DeviceContext;

	template <typename T>
	class StructuredBuffer : public base::NonCopyable
	{
	public:
		~StructuredBuffer() { InvalidateDeviceObjects(); }

		// A null platform leaves the current buffer and count as they are. Otherwise the old
		// platform object is deleted and replaced, so copies of its pointer must not be kept
		// across this call. The stride passed on is sizeof(T): 70 elements of a 32-byte T arrive
		// as 70 and 32.
		void RestoreDeviceObjects(RenderPlatform *renderPlatform, int ct, bool computable = false, bool cpuRead = false, const T *data = nullptr)
		{
			if (!renderPlatform)
				return;
			count = ct;
			delete platformStructuredBuffer;
			platformStructuredBuffer = renderPlatform->CreatePlatformStructuredBuffer();
			if (platformStructuredBuffer)
				platformStructuredBuffer->RestoreDeviceObjects(renderPlatform, count, int(sizeof(T)), computable, cpuRead,
																const_cast<T *>(data));
		}

		// The platform object is invalidated before it is deleted. A second call finds null and
		// only zeroes count again.
		void InvalidateDeviceObjects()
		{
			if (platformStructuredBuffer)
			{
				platformStructuredBuffer->InvalidateDeviceObjects();
				base::DeleteAndNull(platformStructuredBuffer);
			}
			count = 0;
		}

		void Apply(DeviceContext &deviceContext, Effect *effect, const char *name)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return;
			}
			platformStructuredBuffer->Apply(deviceContext, effect, name);
		}

		void ApplyAsUnorderedAccessView(DeviceContext &deviceContext, Effect *effect, const char *name)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return;
			}
			platformStructuredBuffer->ApplyAsUnorderedAccessView(deviceContext, effect, name);
		}

		// CPU memory for count elements; they reach the GPU when the buffer is next applied.
		T *GetBuffer(DeviceContext &deviceContext)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return nullptr;
			}
			return static_cast<T *>(platformStructuredBuffer->GetBuffer(deviceContext));
		}

		// Null without a platform object, so callers test the result before reading.
		const T *OpenReadBuffer(DeviceContext &deviceContext)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return nullptr;
			}
			return static_cast<const T *>(platformStructuredBuffer->OpenReadBuffer(deviceContext));
		}

		void CloseReadBuffer(DeviceContext &deviceContext)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return;
			}
			platformStructuredBuffer->CloseReadBuffer(deviceContext);
		}

		void CopyToReadBuffer(DeviceContext &deviceContext)
		{
			if (!platformStructuredBuffer)
			{
				VANTO_BREAK_ONCE("Null Platform structured buffer pointer.");
				return;
			}
			platformStructuredBuffer->CopyToReadBuffer(deviceContext);
		}

		int GetCount() const { return count; }

		PlatformStructuredBuffer *platformStructuredBuffer = nullptr; // owned
		int count = 0;
	};
}
