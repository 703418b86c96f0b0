/*
 * Keeps one process-wide map from command stream to profiler, and brackets a scope with Begin and
 * End on the profiler a caller passes in. Storing and finding derive the key alike, so a context
 * whose API context changes in between looks under another key.
 */
#include "Platform/CrossPlatform/GpuProfilingInterface.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <unordered_map>

namespace vanto::crossplatform
{
	namespace
	{
		// A function-local static is built on first use, so static initialisers elsewhere may call
		// this.
		std::unordered_map<const void *, GpuProfilingInterface *> &Registry()
		{
			static std::unordered_map<const void *, GpuProfilingInterface *> registry;
			return registry;
		}

		const void *StreamKey(const DeviceContext *deviceContext)
		{
			if (!deviceContext)
				return nullptr;
			if (deviceContext->platform_context)
				return deviceContext->platform_context;
			if (deviceContext->renderPlatform)
				return deviceContext->renderPlatform;
			return deviceContext;
		}
	}

	void SetGpuProfilingInterface(const DeviceContext *deviceContext, GpuProfilingInterface *profiler)
	{
		// Replaces an earlier entry for the same stream without invalidating the profiler it held.
		Registry()[StreamKey(deviceContext)] = profiler;
	}

	GpuProfilingInterface *GetGpuProfilingInterface(const DeviceContext *deviceContext)
	{
		auto &registry = Registry();
		auto it = registry.find(StreamKey(deviceContext));
		return it == registry.end() ? nullptr : it->second;
	}

	void ReleaseGpuProfilers()
	{
		auto &registry = Registry();
		for (auto &entry : registry)
			if (entry.second)
				entry.second->InvalidateDeviceObjects();
		registry.clear();
	}

	GpuProfileScope::GpuProfileScope(DeviceContext &dc, GpuProfilingInterface *p, const char *name)
		: deviceContext(dc), profiler(p)
	{
		// The caller's pointer, not a copy: the profiler keys scopes by address.
		if (profiler)
			profiler->Begin(deviceContext, name);
	}

	GpuProfileScope::~GpuProfileScope()
	{
		// Uses the pointer kept since construction, so End reaches the profiler that got Begin
		// even if the registry has changed.
		if (profiler)
			profiler->End(deviceContext);
	}
}
