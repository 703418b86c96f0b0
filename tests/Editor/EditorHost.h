#pragma once
// A stand-in host editor: opens CelvaneUI with dlopen and drives it through
// its C interface only, as a host does. What the library reports reaches the
// host through the log callback, which this host collects.
#include "editor/CelvaneUI.h"
#include "support/FileBytes.h"

#include <QWidget>

#include <string>
#include <vector>

namespace vanto::test
{
	struct EditorLibrary
	{
#define VANTO_EDITOR_EXPORT(name) decltype(&::name) name = nullptr;
#include "EditorExportList.h"
#undef VANTO_EDITOR_EXPORT
		void *handle = nullptr;

		// The process's one copy, loaded on first use.
		static EditorLibrary &Get();
		// Loads the library afresh; false (with the reason in error) when it or an export is missing.
		bool Load(std::string &error);
		void Unload();
	};

	// Every line the library's log callback gave since the last Clear.
	struct HostLog
	{
		static void Collect(const char *text);
		static std::string Text();
		static void Clear();
	};

	// What the host's callbacks received.
	struct HostInbox
	{
		struct Properties
		{
			HWND hwnd;
			std::string text;
		};
		struct Time
		{
			HWND hwnd;
			float time;
		};
		static std::vector<Properties> properties;
		static std::vector<Time> times;
		static void OnProperties(HWND hwnd, const char *text);
		static void OnTime(HWND hwnd, float time);
		static void Clear();
	};

	inline HWND Handle(uintptr_t id)
	{
		return reinterpret_cast<HWND>(id);
	}

	// The editor's main windows that Qt knows, visible or not.
	std::vector<QWidget *> MainWindows();
	// Lets Qt run pending events for a while, then settles every pending layout.
	void PumpEvents(EditorLibrary &editor, int milliseconds = 50);
	// A left-button drag as Qt delivers it: press, moves with the button held, release.
	void Drag(QWidget *widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
	inline void Click(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		Drag(widget, at, at, modifiers);
	}
	// Writes the widget's picture beside the test program.
	void SavePicture(QWidget *widget, const char *name);
	// Sequence text without its keyframes' unique ids: no two environments
	// share ids.
	std::string WithoutIds(const std::string &text);
}
