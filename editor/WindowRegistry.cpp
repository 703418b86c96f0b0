/*
 * Holds the process-wide window list, the host's callbacks and a queue of deletions. Scopes count
 * how deeply host callbacks are nested, and when the count returns to zero the queued deletions
 * are posted to Qt's event loop as one batch.
 */
#include "editor/WindowRegistry.h"

#include <QCoreApplication>

#include <utility>

namespace vanto::editor
{
	namespace
	{
		int callbackDepth = 0;

		std::vector<std::function<void()>> &PendingDeletions()
		{
			static std::vector<std::function<void()>> pending;
			return pending;
		}

		void PostPendingDeletions()
		{
			// Without an application object there is no event loop to post to, so the deletions
			// stay queued for a later call.
			if (PendingDeletions().empty() || !QCoreApplication::instance())
				return;
			std::vector<std::function<void()>> due;
			// Emptying the shared list here means that each batch is posted once.
			due.swap(PendingDeletions());
			QMetaObject::invokeMethod(
				QCoreApplication::instance(),
				[due = std::move(due)]() {
					// An event loop that a later callback runs may deliver
					// this: those wait for that callback's end in turn.
					for (const std::function<void()> &deletion : due)
						if (InHostCallback())
							PendingDeletions().push_back(deletion);
						else
							deletion();
				},
				Qt::QueuedConnection);
		}
	}

	std::vector<WindowEntry> &Windows()
	{
		static std::vector<WindowEntry> windows;
		return windows;
	}

	// The pointer leads into the vector, so adding or erasing entries can invalidate it.
	WindowEntry *FindWindowEntry(HWND hwnd)
	{
		for (WindowEntry &entry : Windows())
			if (entry.hwnd == hwnd)
				return &entry;
		return nullptr;
	}

	WindowEntry *FindWindowEntryByMainWindow(const MainWindow *window)
	{
		for (WindowEntry &entry : Windows())
			if (entry.mainWindow == window)
				return &entry;
		return nullptr;
	}

	HostCallbacks &Callbacks()
	{
		static HostCallbacks callbacks;
		return callbacks;
	}

	HostCallbackScope::HostCallbackScope()
	{
		callbackDepth++;
	}

	HostCallbackScope::~HostCallbackScope()
	{
		if (--callbackDepth == 0)
			PostPendingDeletions();
	}

	bool InHostCallback()
	{
		return callbackDepth > 0;
	}

	void DeleteOutsideHostCallbacks(std::function<void()> deletion)
	{
		PendingDeletions().push_back(std::move(deletion));
		if (!InHostCallback())
			PostPendingDeletions();
	}
}
