#pragma once
// A named scope on both the CPU profiler of the calling thread and the GPU
// profiler of a device context, each opened only when one is registered.
#include "Platform/CrossPlatform/GpuProfilingInterface.h"

namespace vanto::base
{
	class ProfilingInterface;
}

namespace vanto::crossplatform
{
	class ProfileScope
	{
	public:
		// name must have static storage: both profilers key scopes by its address.
		ProfileScope(DeviceContext &deviceContext, const char *name);
		ProfileScope(const ProfileScope &) = delete;
		ProfileScope &operator=(const ProfileScope &) = delete;

	private:
		class CpuScope
		{
		public:
			explicit CpuScope(const char *name);
			~CpuScope();
			CpuScope(const CpuScope &) = delete;
			CpuScope &operator=(const CpuScope &) = delete;

		private:
			base::ProfilingInterface *profiler;
		};

		// Declared first: the CPU scope opens before and closes after the GPU
		// one, so the CPU time includes the GPU profiler's own work.
		CpuScope cpuScope;
		GpuProfileScope gpuScope;
	};
}
