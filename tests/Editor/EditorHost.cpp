/*
 * Loads the editor library at run time, binds its exports to function pointers, and supplies the
 * input, picture and text helpers the tests share. EditorLibrary::Get hands everyone the same
 * loaded copy. The log and the inbox are process-wide stores, filled by callbacks that the tests
 * register, and they grow until cleared. Windows are found and driven through Qt directly, since
 * library and test share one process.
 */
#include "EditorHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace vanto::test
{
	EditorLibrary &EditorLibrary::Get()
	{
		static EditorLibrary library;
		// Unload empties the handle, so the next call here loads the library again.
		if (!library.handle)
		{
			// The windows' settings go to a folder of the test's own, never the user's.
			static QTemporaryDir settings;
			// Set before the library can create any settings object, since the path does not
			// affect existing ones.
			QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
			std::string error;
			if (!library.Load(error))
				ADD_FAILURE() << error;
		}
		return library;
	}

	bool EditorLibrary::Load(std::string &error)
	{
		// RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
		handle = dlopen(VANTO_EDITOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
		if (!handle)
		{
			error = dlerror();
			return false;
		}
// The export list expands this once per name, and the header declares the members from the same
// list, so a new export needs only an entry there.
#define VANTO_EDITOR_EXPORT(name)                                                    \
	name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                  \
	if (!name)                                                                       \
	{                                                                                \
		error = "missing export " #name;                                             \
		return false;                                                                \
	}
#include "EditorExportList.h"
#undef VANTO_EDITOR_EXPORT
		return true;
	}

	void EditorLibrary::Unload()
	{
		// The fresh object assigned below also clears the function pointers, so none is left
		// pointing into the closed library.
		if (handle)
			dlclose(handle);
		*this = EditorLibrary();
	}

	namespace
	{
		std::string &LogText()
		{
			static std::string text;
			return text;
		}
	}

	void HostLog::Collect(const char *text)
	{
		// Nothing is put between the pieces: line ends are those the library sends.
		LogText() += text;
	}
	std::string HostLog::Text()
	{
		return LogText();
	}
	void HostLog::Clear()
	{
		LogText().clear();
	}

	std::vector<HostInbox::Properties> HostInbox::properties;
	std::vector<HostInbox::Time> HostInbox::times;
	void HostInbox::OnProperties(HWND hwnd, const char *text)
	{
		properties.push_back({hwnd, text ? text : ""});
	}
	void HostInbox::OnTime(HWND hwnd, float time)
	{
		times.push_back({hwnd, time});
	}
	void HostInbox::Clear()
	{
		properties.clear();
		times.clear();
	}

	std::vector<QWidget *> MainWindows()
	{
		std::vector<QWidget *> found;
		// The class is matched by name, so the test needs no symbol from the library.
		for (QWidget *widget : QApplication::allWidgets())
			if (widget->inherits("vanto::editor::MainWindow"))
				found.push_back(widget);
		return found;
	}

	void PumpEvents(EditorLibrary &editor, int milliseconds)
	{
		QElapsedTimer timer;
		timer.start();
		do
			editor.UpdateUI();
		while (timer.elapsed() < milliseconds);
		// Nested layouts settle one posted request per level: on a loaded
		// machine the time above can run out before the last.
		for (int level = 0; level < 8; level++)
			QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
	}

	void Drag(QWidget *widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers)
	{
		auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
			// The position is given in the widget's own coordinates and also as the matching
			// screen position.
			QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, modifiers);
			QApplication::sendEvent(widget, &event);
		};
		send(QEvent::MouseButtonPress, from, Qt::LeftButton);
		// A stop halfway: from x = 10 to x = 30 it is at 20. A click has both ends equal, so its
		// moves go nowhere.
		send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
		send(QEvent::MouseMove, to, Qt::LeftButton);
		send(QEvent::MouseButtonRelease, to, Qt::NoButton);
	}

	void SavePicture(QWidget *widget, const char *name)
	{
		ASSERT_NE(widget, nullptr);
		const QPixmap picture = widget->grab();
		EXPECT_FALSE(picture.isNull());
		const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
		EXPECT_TRUE(picture.save(QString::fromStdString(beside.string()), "PNG")) << beside;
	}

	std::string WithoutIds(const std::string &text)
	{
		std::istringstream in(text);
		std::string out, line;
		// Whole lines go, and each kept line ends in a newline even if the text did not, so pass
		// both sides of a comparison through here.
		while (std::getline(in, line))
			if (line.find("\"uid\":") == std::string::npos)
				out += line + "\n";
		return out;
	}
}
