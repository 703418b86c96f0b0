#pragma once
// A stand-in for the plug-in renderer that records what the life cycle asks
// of it, so the life cycle can be tested without the whole renderer.
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::test
{
	struct LifeCycleLog
	{
		std::vector<std::string> calls;
		std::vector<crossplatform::RenderPlatform *> restoredOn;
		base::MemoryInterface *memoryInterface = nullptr;
		int made = 0;
	};

	class RecordingLifeCycleRenderer : public LifeCycleRenderer
	{
	public:
		explicit RecordingLifeCycleRenderer(LifeCycleLog &into) : log(into) { log.made++; }
		~RecordingLifeCycleRenderer() override { log.calls.push_back("delete"); }
		void SetMemoryInterface(base::MemoryInterface *m) override
		{
			log.memoryInterface = m;
			log.calls.push_back("memory");
		}
		void RestoreDeviceObjects(crossplatform::RenderPlatform *p) override
		{
			log.restoredOn.push_back(p);
			log.calls.push_back("restore");
		}
		void InvalidateDeviceObjects() override { log.calls.push_back("invalidate"); }

	private:
		LifeCycleLog &log;
	};

	inline PluginLifeCycle::RendererFactory RecordingRendererFactory(LifeCycleLog &log)
	{
		return [&log] { return std::make_unique<RecordingLifeCycleRenderer>(log); };
	}
}
