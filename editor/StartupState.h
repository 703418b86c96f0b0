#pragma once
// What the first start-up makes and keeps for the life of the process.
#include <QString>

namespace vanto::editor
{
	class WorkerThread;

	struct StartupState
	{
		bool highDpiAware = true;	 // read by the first start-up only
		QString presetsPath;		 // empty until the first start-up
		WorkerThread *workerThread = nullptr;
	};
	StartupState &Startup();
}
