#pragma once
// A named scope on both the CPU profiler of the calling thread and the GPU
// profiler of a device context, each opened only when one is registered.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/GpuProfilingInterface.h"

namespace vanto::base
{
	class ProfilingInterface;
}

namespace vanto::crossplatform
{
	class ProfileScope : public base::NonCopyable
	{
	public:
		// name must have static storage: both profilers key scopes by its address.
		ProfileScope(DeviceContext &deviceContext, const char *name);

	private:
		class CpuScope : public base::NonCopyable
		{
		public:
			explicit CpuScope(const char *name);
			~CpuScope();

		private:
			base::ProfilingInterface *profiler;
		};

		// Declared first: the CPU scope opens before and closes after the GPU
		// one, so the CPU time includes the GPU profiler's own work.
		CpuScope cpuScope;
		GpuProfileScope gpuScope;
	};
}
