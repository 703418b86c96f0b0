#pragma once
// GPU profiling scopes per device context, and the process-wide registry
// through which renderers find the profiler of the context they draw with.
#include "Base/NonCopyable.h"
#include "Base/ProfilerBase.h"

#include <string>

namespace vanto::crossplatform
{
	struct DeviceContext;

	class GpuProfilingInterface : public base::ProfilerBase
	{
	public:
		using ProfilerBase::StartFrame;

		virtual void InvalidateDeviceObjects() = 0;
		// name must have static storage: scopes are keyed by its address.
		virtual void Begin(DeviceContext &deviceContext, const char *name) = 0;
		virtual void End(DeviceContext &deviceContext) = 0;
		virtual void StartFrame(DeviceContext &deviceContext) = 0;
		virtual void EndFrame(DeviceContext &deviceContext) = 0;
		// Valid until the next call.
		virtual const std::string &GetDebugText(int format) = 0;
	};

	// The registry keys a profiler by the command stream a context records into
	// (its API context, else its render platform), not by the context's address,
	// so copies of a context that renderers make for a changed view find the
	// same profiler. It never owns the profilers; null may be stored.
	void SetGpuProfilingInterface(const DeviceContext *deviceContext, GpuProfilingInterface *profiler);
	// Null when nothing (or null) is registered: callers then skip profiling.
	GpuProfilingInterface *GetGpuProfilingInterface(const DeviceContext *deviceContext);
	// Invalidates every registered profiler and empties the registry.
	void ReleaseGpuProfilers();

	// Opens a scope for its lifetime when a profiler is given.
	class GpuProfileScope : public base::NonCopyable
	{
	public:
		// name must have static storage, as for Begin.
		GpuProfileScope(DeviceContext &deviceContext, GpuProfilingInterface *profiler, const char *name);
		~GpuProfileScope();

	private:
		DeviceContext &deviceContext;
		GpuProfilingInterface *profiler;
	};
}
