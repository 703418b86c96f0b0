#include "editor/WindowRegistry.h"

namespace vanto::editor
{
	namespace
	{
		int callbackDepth = 0;
	}

	std::vector<WindowEntry> &Windows()
	{
		static std::vector<WindowEntry> windows;
		return windows;
	}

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
		callbackDepth--;
	}

	bool InHostCallback()
	{
		return callbackDepth > 0;
	}
}
