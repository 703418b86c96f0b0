#pragma once
// The open editor windows, one entry per host window handle, in the order
// they were opened; and the host's callbacks, which every window shares.
#include "editor/CelvaneUI.h"

#include <functional>
#include <string>
#include <vector>

namespace vanto::editor
{
	class MainWindow;
	class MyWinWidget;

	struct WindowEntry
	{
		MyWinWidget *winWidget = nullptr;	 // owned; null unless embedded
		MainWindow *mainWindow = nullptr;	 // owned
		HWND hwnd = nullptr;
		clouds::Environment *environment = nullptr;
		bool externalEnvironment = false;	 // the host's: never deleted here
		std::string filename;				 // the sequence file the window writes
	};

	std::vector<WindowEntry> &Windows();
	// First match from the front, or null.
	WindowEntry *FindWindowEntry(HWND hwnd);
	WindowEntry *FindWindowEntryByMainWindow(const MainWindow *window);

	struct HostCallbacks
	{
		PropertiesChangedCallback propertiesChanged = nullptr;
		TimeChangedCallback timeChanged = nullptr;
		LogCallback log = nullptr;
		ColourTableCallback colourTable = nullptr;	// kept; nothing calls it
	};
	HostCallbacks &Callbacks();

	// Marks a call of one of the host's callbacks: a window the host closes
	// from inside one is deleted only once control is back out of the
	// window's own code that made the call.
	struct HostCallbackScope
	{
		HostCallbackScope();
		~HostCallbackScope();
		HostCallbackScope(const HostCallbackScope &) = delete;
		HostCallbackScope &operator=(const HostCallbackScope &) = delete;
	};
	bool InHostCallback();
	// Runs a deletion from the event loop once no host callback runs. The
	// deletions asked for inside callbacks wait in a list that the outermost
	// callback's end posts once, so nothing re-posts itself while a host's
	// modal dialog or nested event loop runs inside a callback.
	void DeleteOutsideHostCallbacks(std::function<void()> deletion);
}
