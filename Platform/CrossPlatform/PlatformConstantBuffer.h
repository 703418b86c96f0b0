#pragma once
// The per-API part of a typed constant buffer.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Forward.h"

#include <cstddef>

namespace vanto::crossplatform
{
	class PlatformConstantBuffer : public base::NonCopyable
	{
	public:
		virtual ~PlatformConstantBuffer() = default;
		// Creates the API buffer of that size with the initial contents.
		virtual void RestoreDeviceObjects(RenderPlatform *renderPlatform, size_t size, const void *addr) = 0;
		virtual void InvalidateDeviceObjects() = 0;
		virtual void LinkToEffect(Effect *effect, const char *name, int bindingIndex) = 0;
		// Hands the contents to the API buffer and binds it.
		virtual void Apply(DeviceContext &deviceContext, size_t size, const void *addr) = 0;
		virtual void Reapply(DeviceContext &deviceContext, size_t size, const void *addr) { Apply(deviceContext, size, addr); }
		virtual void Unbind(DeviceContext &deviceContext) = 0;
		virtual void ActualApply(DeviceContext &deviceContext, EffectPass *pass, int slot) { (void)deviceContext; (void)pass; (void)slot; }

		RenderPlatform *renderPlatform = nullptr;
		// The contents were set again; back ends hand them over at every Apply regardless.
		bool changed = true;
	};
}

// The overrides every back end's constant buffer declares, kept as one list
// (a back end binds at pass apply, so linking and unbinding do nothing).
#define VANTO_PLATFORM_CONSTANT_BUFFER_OVERRIDES \
	~PlatformConstantBuffer() override; \
	void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform, size_t size, const void *addr) override; \
	void InvalidateDeviceObjects() override; \
	void LinkToEffect(crossplatform::Effect *, const char *, int) override {} \
	void Apply(crossplatform::DeviceContext &deviceContext, size_t size, const void *addr) override; \
	void Unbind(crossplatform::DeviceContext &) override {}
