#pragma once
// The built plug-in driven as celvane-host drives it: the library opened
// with dlopen, a lavapipe device, the host's allocator and its targets,
// and a session started on them. Ready() tells whether every step worked;
// GetFailure() says which did not.
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <memory>
#include <string>

namespace vanto::test
{
	class HostRun
	{
	public:
		HostRun(bool validation, int size) : HostRun(validation, size, size) {}
		HostRun(bool validation, int width, int height) : device(validation)
		{
			if (!library.Open(VANTO_PLUGIN_LIBRARY, failure))
				return;
			if (!device.IsValid())
			{
				failure = device.GetFailure();
				return;
			}
			targets = std::make_unique<host::HostTargets>(device, width, height);
			if (!targets->IsValid())
			{
				failure = targets->GetFailure();
				return;
			}
			session = std::make_unique<host::PluginSession>(library.Exports(), device, *targets, memory);
			ready = session->Start(VANTO_SHADER_BINARY_DIR, VANTO_DATA_DIR "/Textures", failure);
		}

		bool Ready() const { return ready; }
		const std::string &GetFailure() const { return failure; }
		// Ends the session, releases the targets and unloads the plug-in:
		// the host's books are complete afterwards.
		void Close()
		{
			session.reset();
			targets.reset();
			library.Close();
		}

		host::PluginLibrary library;
		vulkan::HeadlessDevice device;
		host::HostMemoryTracker memory;
		std::unique_ptr<host::HostTargets> targets;
		std::unique_ptr<host::PluginSession> session;

	private:
		std::string failure;
		bool ready = false;
	};
}
