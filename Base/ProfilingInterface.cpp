/*
 * Maps thread ids to profilers in one registry for the whole process. Every access takes its
 * mutex, but the lock covers the map alone, not the use of a profiler after it is returned.
 */
#include "Base/ProfilingInterface.h"
#include "Base/System.h"

#include <mutex>
#include <unordered_map>

namespace vanto::base
{
	namespace
	{
		// Each thread registers and looks up its own entry, but the map itself
		// is shared, so it is guarded.
		struct Registry
		{
			std::mutex mutex;
			std::unordered_map<uint32_t, ProfilingInterface *> profilers;
		};

		Registry &TheRegistry()
		{
			// Built on first use, so it is ready even for calls made during static initialisation.
			static Registry registry;
			return registry;
		}
	}

	uint32_t GetThreadId()
	{
		return uint32_t(os::CurrentThreadId());
	}

	void SetProfilingInterface(uint32_t threadId, ProfilingInterface *profiler)
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		if (!profiler && registry.profilers.empty())
			return;
		registry.profilers[threadId] = profiler;
	}

	void ForgetProfilingInterface(const ProfilingInterface *profiler)
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		// One profiler may be registered for several threads, so all entries are searched.
		std::erase_if(registry.profilers, [profiler](const auto &entry) { return entry.second == profiler; });
	}

	ProfilingInterface *GetProfilingInterface(uint32_t threadId)
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		auto found = registry.profilers.find(threadId);
		return found == registry.profilers.end() ? nullptr : found->second;
	}
}
