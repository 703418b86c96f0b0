#pragma once
// The per-API part of a typed structured buffer.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Forward.h"

namespace vanto::crossplatform
{
	class PlatformStructuredBuffer : public base::NonCopyable
	{
	public:
		virtual ~PlatformStructuredBuffer() = default;
		// (Re)creates the buffer with count elements of unitSize bytes.
		virtual void RestoreDeviceObjects(RenderPlatform *renderPlatform, int count, int unitSize, bool computable, bool cpuRead, void *initData) = 0;
		virtual void InvalidateDeviceObjects() = 0;
		// Records the buffer in the context state at the slot the effect declares for the name.
		virtual void Apply(DeviceContext &deviceContext, Effect *effect, const char *name);
		virtual void ApplyAsUnorderedAccessView(DeviceContext &deviceContext, Effect *effect, const char *name);
		// CPU-side copy that SetData uploads.
		virtual void *GetBuffer(DeviceContext &deviceContext) = 0;
		// The read-back copy, or null when none is available.
		virtual const void *OpenReadBuffer(DeviceContext &deviceContext) = 0;
		virtual void CloseReadBuffer(DeviceContext &deviceContext) = 0;
		virtual void CopyToReadBuffer(DeviceContext &deviceContext) = 0;
		virtual void SetData(DeviceContext &deviceContext, void *data) = 0;
		virtual void *AsD3D11ShaderResourceView() { return nullptr; }
		virtual void *AsD3D11UnorderedAccessView(int mip = 0) { (void)mip; return nullptr; }
		virtual void *AsD3D12ShaderResourceView(DeviceContext &deviceContext) { (void)deviceContext; return nullptr; }
		virtual void *AsD3D12UnorderedAccessView(DeviceContext &deviceContext, int mip = 0) { (void)deviceContext; (void)mip; return nullptr; }
		virtual void ActualApply(DeviceContext &deviceContext, EffectPass *pass, int slot, bool asUnorderedAccess)
		{
			(void)deviceContext; (void)pass; (void)slot; (void)asUnorderedAccess;
		}

		RenderPlatform *renderPlatform = nullptr;
		int counter = 0; // kept by the back ends
		bool cpu_read = false;
	};
}

// The overrides every back end's structured buffer declares, kept as one list.
#define VANTO_PLATFORM_STRUCTURED_BUFFER_OVERRIDES \
	~PlatformStructuredBuffer() override; \
	void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform, int count, int unitSize, bool computable, bool cpuRead, \
							  void *initData) override; \
	void InvalidateDeviceObjects() override; \
	void *GetBuffer(crossplatform::DeviceContext &deviceContext) override; \
	const void *OpenReadBuffer(crossplatform::DeviceContext &deviceContext) override; \
	void CloseReadBuffer(crossplatform::DeviceContext &deviceContext) override; \
	void CopyToReadBuffer(crossplatform::DeviceContext &deviceContext) override; \
	void SetData(crossplatform::DeviceContext &deviceContext, void *data) override;
