/*
 * Joins the editor's window to the plug-in's sky and shows the drawn picture in a label. Start
 * opens both sides and draws once, then registers the callbacks and gets a first sequence across;
 * after that each Tick runs the editor's events and redraws while frames are owed. The callbacks
 * find their host through the static current, so one host at a time can be started.
 */
#include "tools/CelvaneEditor/CelvaneEditorHost.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace vanto::host
{
	namespace
	{
		// The plug-in brings its sky tables up to date over a few frames
		// after a change; the host keeps drawing until then.
		constexpr int kFramesAfterAChange = 8;
	}

	CelvaneEditorHost *CelvaneEditorHost::current = nullptr;

	CelvaneEditorHost::CelvaneEditorHost()
	{
		window.setWindowTitle(QStringLiteral("Celvane sky"));
		window.setScaledContents(true);
		window.setAlignment(Qt::AlignCenter);
	}

	CelvaneEditorHost::~CelvaneEditorHost()
	{
		// False when Start failed before OpenUI, where the export pointers may still be null.
		if (opened)
			editor.Exports().CloseUI(handle);
		// A host whose Start was refused must leave the running host's pointer alone.
		if (current == this)
			current = nullptr;
	}

	bool CelvaneEditorHost::Start(const EditorHostOptions &options, std::string &error)
	{
		if (current)
		{
			error = "another host already runs in this process";
			return false;
		}
		if (!editor.Open(options.editorLibrary, error))
		{
			error = "cannot use the editor library " + options.editorLibrary + ": " + error;
			return false;
		}
		if (!sky.Start(options.sky, error) || !sky.Draw(error))
			return false;
		traffic.frames++;

		// A small target is shown enlarged, so that it can be seen beside the editor.
		const int scale = std::max(1, 512 / std::max(1, sky.Width()));
		// Whole-number scale: a 256x128 picture gives 512 / 256 = 2 and a 512x256 window; one
		// wider than 512 gives 0, raised to 1.
		window.resize(sky.Width() * scale, sky.Height() * scale);
		ShowPicture();
		window.show();
		handle = reinterpret_cast<HWND>(uintptr_t(window.winId()));

		// Set together with handle before the callbacks are registered, since both callbacks drop
		// a call that finds no current host or another handle.
		current = this;
		const EditorUiExports &ui = editor.Exports();
		ui.SetOnPropertiesChangedCallback(&CelvaneEditorHost::OnPropertiesChanged);
		ui.SetOnTimeChangedCallback(&CelvaneEditorHost::OnTimeChanged);
		ui.OpenUI(handle, nullptr, nullptr, nullptr, 0, "");
		opened = true;
		ui.SetView(0, sky.ViewMatrix().data(), nullptr);

		// Both start from one sequence: the host's file goes to the editor,
		// which hands it on through the callback; else the editor's own goes
		// to the plug-in.
		if (!options.sequenceText.empty())
			ui.StaticSetSequence(handle, options.sequenceText.c_str(), 0);
		else if (char *text = ui.StaticGetSequence(handle, [](int bytes) { return static_cast<char *>(std::malloc(size_t(bytes))); }))
		{
			// Takes the callback's own path, so the check below covers both ways of starting. The
			// text lies in the malloc block from the lambda, hence the free.
			OnPropertiesChanged(handle, text);
			std::free(text);
		}
		// No sequence counted means that the callback did not arrive during StaticSetSequence.
		if (traffic.sequences == 0 || traffic.lastSequenceAnswer != 0)
		{
			error = "the plug-in did not take the editor's sequence (StaticSetSequenceTxt answered " +
					std::to_string(traffic.lastSequenceAnswer) + ")";
			return false;
		}
		return Tick(error);
	}

	bool CelvaneEditorHost::Tick(std::string &error)
	{
		// Running the editor's events may fire the host's timer and enter Tick again; the inner
		// call then does nothing.
		if (ticking || !opened)
			return true;
		ticking = true;
		editor.Exports().UpdateUI();
		ticking = false;
		// Read after UpdateUI, so an edit made in this tick is drawn in this tick.
		if (framesToDraw == 0)
			return true;
		framesToDraw--;
		if (!sky.Draw(error))
			return false;
		traffic.frames++;
		ShowPicture();
		return true;
	}

	void CelvaneEditorHost::ShowPicture()
	{
		const std::vector<unsigned char> &rgba = sky.Picture();
		const QImage picture(rgba.data(), sky.Width(), sky.Height(), sky.Width() * 4, QImage::Format_RGBA8888);
		// The QImage only borrows the sky's bytes, which the next Draw replaces; copy() gives the
		// picture its own.
		window.setPixmap(QPixmap::fromImage(picture.copy()));
	}

	void CelvaneEditorHost::OnPropertiesChanged(HWND hwnd, const char *text)
	{
		if (!current || hwnd != current->handle || !text)
			return;
		current->traffic.lastSequenceAnswer = current->sky.TakeSequence(text);
		current->traffic.lastSequence = text;
		current->traffic.sequences++;
		// Restarts the count rather than adding to it: a change with 3 frames left makes it 8, not
		// 11.
		current->framesToDraw = kFramesAfterAChange;
	}

	void CelvaneEditorHost::OnTimeChanged(HWND hwnd, float time)
	{
		if (!current || hwnd != current->handle)
			return;
		current->sky.SetTime(time);
		current->traffic.lastTime = time;
		current->traffic.times++;
		current->framesToDraw = kFramesAfterAChange;
	}
}
