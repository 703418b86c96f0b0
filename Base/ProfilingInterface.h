#pragma once
#include "Base/ProfilerBase.h"

#include <cstdint>

namespace vanto::base
{
	// Named, nested scopes on the profiler of one thread.
	class ProfilingInterface : public ProfilerBase
	{
	public:
		virtual void Begin(const char *name) = 0;
		virtual void End() = 0;
		virtual void EndFrame() = 0;
	};

	// The calling thread's operating-system id.
	uint32_t GetThreadId();
	// Registers the profiler of a thread (never owned). Null clears an entry,
	// and adds nothing to an empty registry.
	void SetProfilingInterface(uint32_t threadId, ProfilingInterface *profiler);
	// Null when the thread has no profiler; code that profiles skips then.
	ProfilingInterface *GetProfilingInterface(uint32_t threadId);
	// Clears every thread's entry that names the profiler: its owner calls it
	// before the profiler goes.
	void ForgetProfilingInterface(const ProfilingInterface *profiler);
}
