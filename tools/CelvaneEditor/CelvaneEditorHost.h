#pragma once
// celvane-editor's host: the editor library's window for the sequence beside
// a small window of the host's own showing the render plug-in's picture. The
// two libraries never call each other; the host carries each edit's sequence
// text from the editor's properties-changed callback to the plug-in's
// StaticSetSequenceTxt, and each time change from the time-changed callback
// to the plug-in's time, and draws the sky again.
#include "tools/CelvaneEditor/EditorUiLibrary.h"
#include "tools/CelvaneEditor/PluginSky.h"

#include <QLabel>

#include <string>

namespace vanto::host
{
	struct EditorHostOptions
	{
		std::string editorLibrary;
		PluginSkyOptions sky;
		std::string sequenceText;	// empty: the editor's default sequence
	};

	class CelvaneEditorHost
	{
	public:
		// Needs the process's QApplication.
		CelvaneEditorHost();
		// Closes the editor's window; the plug-in shuts down.
		~CelvaneEditorHost();
		CelvaneEditorHost(const CelvaneEditorHost &) = delete;
		CelvaneEditorHost &operator=(const CelvaneEditorHost &) = delete;

		// Opens both libraries, shows the sky window, opens the editor for it
		// and hands the editor's sequence to the plug-in; false with the reason.
		bool Start(const EditorHostOptions &options, std::string &error);
		// One host frame: lets the editor run its events, then draws the sky
		// when an edit or a time change arrived not long ago. False with the
		// reason when drawing failed.
		bool Tick(std::string &error);
		// True when the sky has been drawn often enough since the last change
		// for the plug-in to have brought its tables up to date.
		bool Settled() const { return framesToDraw == 0; }

		// What arrived from the editor and what the plug-in answered.
		struct Traffic
		{
			int sequences = 0;			// texts passed to StaticSetSequenceTxt
			int lastSequenceAnswer = -1;
			std::string lastSequence;
			int times = 0;
			float lastTime = 0.0f;		// days
			int frames = 0;				// pictures drawn
		};
		const Traffic &GetTraffic() const { return traffic; }
		const PluginSky &Sky() const { return sky; }
		QWidget *SkyWindow() { return &window; }
		// The handle the editor's window is opened for: the sky window's X11 id.
		HWND Handle() const { return handle; }

	private:
		static void OnPropertiesChanged(HWND hwnd, const char *text);
		static void OnTimeChanged(HWND hwnd, float time);
		void ShowPicture();

		static CelvaneEditorHost *current;	// the callbacks carry no context of their own
		EditorUiLibrary editor;
		PluginSky sky;
		QLabel window;
		HWND handle = nullptr;
		bool opened = false, ticking = false;
		int framesToDraw = 0;
		Traffic traffic;
	};
}
