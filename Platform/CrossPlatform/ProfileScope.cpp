/*
 * Ties a CPU and a GPU profiling scope to an object's lifetime; the CPU profiler is looked up
 * once, so Begin and End reach the same one.
 */
#include "Platform/CrossPlatform/ProfileScope.h"

#include "Base/ProfilingInterface.h"

namespace vanto::crossplatform
{
	ProfileScope::ProfileScope(DeviceContext &deviceContext, const char *name)
		: cpuScope(name), gpuScope(deviceContext, GetGpuProfilingInterface(&deviceContext), name)
	{
	}

	ProfileScope::CpuScope::CpuScope(const char *name) : profiler(base::GetProfilingInterface(base::GetThreadId()))
	{
		if (profiler)
			profiler->Begin(name);
	}

	ProfileScope::CpuScope::~CpuScope()
	{
		if (profiler)
			profiler->End();
	}
}
