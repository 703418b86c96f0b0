// The editor's C interface beyond opening and closing windows: events, views,
// values by name, the sequence transfer, callbacks and logging.
#include "Base/Reports.h"
#include "Base/Version.h"
#include "Clouds/Environment.h"
#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "editor/CelvaneUI.h"
#include "editor/GuardedExport.h"
#include "editor/LibraryHooks.h"
#include "editor/MainWindow.h"
#include "editor/SequenceText.h"
#include "editor/StyleSheetPaths.h"
#include "editor/WindowRegistry.h"

#include <QCoreApplication>
#include <QMap>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vanto::editor
{
	namespace
	{
		// The comparison is exact in case, so "Time" does not match "time". MainWindow's own name
		// check ignores case, so a spelling that SetString accepts may be ignored here.
		bool NameIs(const char *name, const char *expected)
		{
			return QString::compare(QString::fromUtf8(name), QLatin1String(expected), Qt::CaseSensitive) == 0;
		}

		// A host that passes no name, text or buffer where one is needed is told so.
		bool Given(const void *argument, const char *what, const char *exportName)
		{
			if (!argument)
				VANTO_WARN << "Null " << what << " sent to " << exportName << std::endl;
			return argument != nullptr;
		}

		// A matrix the host gives: 16 numbers that must all be finite, or the
		// map's camera would stand nowhere.
		bool GivenMatrix(const float *matrix, const char *what, const char *exportName)
		{
			if (!Given(matrix, what, exportName))
				return false;
			if (math::AllFinite(matrix, 16))
				return true;
			VANTO_WARN << "A " << what << " that holds a value that is not a finite number sent to " << exportName << "; nothing changed"
					   << std::endl;
			return false;
		}

		// The "style.<a>.<b>" values: stored, read by nothing yet.
		QMap<QString, QString> &StyleValues()
		{
			static QMap<QString, QString> values;
			return values;
		}

		// True for exactly three dot-separated parts with "style" first: "style.font.size" passes,
		// while "style.font" has two parts and "style.a.b.c" has four, so both fail.
		bool IsStyleName(const QString &name)
		{
			const QStringList parts = name.split(QLatin1Char('.'));
			return parts.size() == 3 && parts[0] == QLatin1String("style");
		}

		// Records the file name first, whether or not the file can be read, because
		// MainWindow::propertiesChanged may later save to it. Without load, the sequence stays as
		// it is and the window is only repainted.
		void SetFileName(WindowEntry &entry, const char *value, bool load)
		{
			entry.filename = value;
			if (load && entry.environment)
			{
				crossplatform::TextFileInput input(nullptr);
				input.Load(value);
				if (input.Good())
					entry.environment->LoadFromText(input);
				else
				{
					// A file that is not there yet starts as a new sequence.
					entry.environment->New();
					crossplatform::TextFileOutput output(nullptr);
					entry.environment->SaveToText(output);
					output.Save(value);
				}
			}
			// The panels show the loaded sequence, not the one before.
			if (load && entry.mainWindow)
				entry.mainWindow->UpdateControlsFromData();
			else if (entry.mainWindow)
				entry.mainWindow->update();
		}
	}
}

using namespace vanto;
using namespace vanto::editor;

extern "C"
{
	void UpdateUI()
	{
		if (QCoreApplication::instance())
			QCoreApplication::processEvents(QEventLoop::AllEvents);
	}

	// Sends one matrix to every open window, since no handle is given to choose by. The check
	// comes before the loop, so a bad matrix reaches no window.
	void SetView(int viewId, const float *viewMatrix, const void *)
	{
		if (!GivenMatrix(viewMatrix, "view matrix", "SetView"))
			return;
		for (WindowEntry &entry : Windows())
		{
			// GuardedVoid swallows an exception and returns nothing, so this flag tells the loop
			// about it: it stays true unless the work ran to its end. With three windows and a
			// throw in the second, the first has the new matrix and the third is not tried.
			bool failed = true;
			GuardedVoid("SetView", [&]() {
				if (entry.mainWindow)
					entry.mainWindow->SetViewMatrix(viewId, viewMatrix);
				failed = false;
			});
			if (failed)
				return;
		}
	}

	// Returns 0 for an unknown window, a null or unknown name, a missing keyframer or an
	// exception, so the caller cannot tell these from a time of 0.
	float StaticGetFloat(HWND hwnd, const char *name)
	{
		return Guarded("StaticGetFloat", [&]() -> float {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !Given(name, "name", "StaticGetFloat"))
				return 0.0f;
			if (NameIs(name, "time") && entry->environment && entry->environment->skyKeyframer)
				return entry->environment->skyKeyframer->GetTime();
			return 0.0f;
		});
	}

	void StaticSetFloat(HWND hwnd, const char *name, float value)
	{
		GuardedVoid("StaticSetFloat", [&]() {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !Given(name, "name", "StaticSetFloat"))
				return;
			if (!NameIs(name, "time") || !entry->environment || !entry->environment->skyKeyframer)
				return;
			// A time that is not a number would spread through every keyframe interpolated at it.
			if (!std::isfinite(value))
				VANTO_WARN << "StaticSetFloat: the time " << value << " is not a finite number; the time is unchanged" << std::endl;
			else
				entry->environment->skyKeyframer->SetTime(value);
		});
	}

	void StaticSetMatrix(HWND hwnd, const char *name, const float *matrix)
	{
		GuardedVoid("StaticSetMatrix", [&]() {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !Given(name, "name", "StaticSetMatrix") || !GivenMatrix(matrix, "matrix", "StaticSetMatrix"))
				return;
			// MainWindow's constructor connects this signal to the map's camera slot. SetView
			// reaches the same slot through a direct call instead.
			if (NameIs(name, "ViewMatrix") && entry->mainWindow)
				emit entry->mainWindow->setCameraViewMatrix(matrix);
		});
	}

	// Returns the text's length in bytes without its terminating zero, whether or not anything was
	// copied, so a null buffer asks for the length alone. MainWindow::GetString answers only to
	// "Sequence"; other names give 0.
	int StaticGetString(HWND hwnd, const char *name, char *buffer, int bufferLength)
	{
		return Guarded("StaticGetString", [&]() -> int {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !entry->mainWindow || !Given(name, "name", "StaticGetString"))
				return 0;
			const std::string text = entry->mainWindow->GetString(name);
			if (text.empty())
			{
				if (buffer)
					buffer[0] = 0;
				return 0;
			}
			if (buffer && bufferLength >= 0 && size_t(bufferLength) >= text.size())
				std::memcpy(buffer, text.c_str(), text.size() + 1);
			return int(text.size());
		});
	}

	void StaticSetString(HWND hwnd, const char *name, const char *value)
	{
		GuardedVoid("StaticSetString", [&]() {
			if (!Given(name, "name", "StaticSetString") || !Given(value, "value", "StaticSetString"))
				return;
			const QString key = QString::fromUtf8(name);
			// Style values are shared by all windows, so they are stored before any window is
			// looked up and hwnd plays no part.
			if (IsStyleName(key))
			{
				StyleValues()[key] = QString::fromUtf8(value);
				return;
			}
			// Both names record the file, but only "filename" also loads it.
			const bool dontLoad = NameIs(name, "filename_dont_load");
			if (!dontLoad && !NameIs(name, "filename"))
				return;
			if (WindowEntry *entry = FindWindowEntry(hwnd))
				SetFileName(*entry, value, !dontLoad);
		});
	}

	void StaticSetUIString(HWND hwnd, const char *name, const char *value)
	{
		GuardedVoid("StaticSetUIString", [&]() {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !entry->mainWindow || !Given(name, "name", "StaticSetUIString") ||
				!Given(value, "value", "StaticSetUIString"))
				return;
			entry->mainWindow->SetString(name, value, 0);
		});
	}

	// The result lies in memory from the host's own allocator, so it belongs to the host. Null
	// stands for an unknown window, an empty text, a failed allocation or an exception.
	char *StaticGetSequence(HWND hwnd, HostAllocator allocate)
	{
		return Guarded("GetSequence", [&]() -> char * {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !entry->environment || !Given(reinterpret_cast<const void *>(allocate), "allocator", "StaticGetSequence"))
				return nullptr;
			const std::string text = SequenceText(*entry->environment);
			if (text.empty())
				return nullptr;
			// The extra byte holds the terminating zero: a text of 10 bytes asks for 11.
			char *buffer = allocate(int(text.size() + 1));
			if (!buffer)
				return nullptr;
			std::memcpy(buffer, text.c_str(), text.size() + 1);
			return buffer;
		});
	}

	// A positive length is a byte count; zero or less means the text ends at its terminating zero.
	// MainWindow::SetString makes that choice and then reports the change to the host as it does
	// an edit.
	void StaticSetSequence(HWND hwnd, const char *text, int length)
	{
		GuardedVoid("StaticSetSequence", [&]() {
			WindowEntry *entry = FindWindowEntry(hwnd);
			if (!entry || !entry->mainWindow || !Given(text, "text", "StaticSetSequence"))
				return;
			entry->mainWindow->SetString("Sequence", text, length);
		});
	}

	void PushStyleSheetPath(const char *path)
	{
		PushStyleSheetFolder(path);
	}

	void EnableUILogging(const char *filename)
	{
		if (errno != 0)
			errno = 0;
		// A null name leaves the current log file in place; it does not end logging.
		if (filename)
			DebugOutput().setLogFile(filename);
	}

	void SetCelvaneUILogCallback(LogCallback callback)
	{
		Callbacks().log = callback;
		DebugOutput().setCallback(callback);
	}

	// One callback serves all windows, and the handle passed to it tells which one changed. It is
	// read at each change, so setting it also affects windows already open, and null stops the
	// calls.
	void SetOnPropertiesChangedCallback(PropertiesChangedCallback callback)
	{
		Callbacks().propertiesChanged = callback;
	}

	void SetOnTimeChangedCallback(TimeChangedCallback callback)
	{
		Callbacks().timeChanged = callback;
	}

	void SetGetColourTableCallback(ColourTableCallback callback)
	{
		Callbacks().colourTable = callback;
	}

	void SetDeferredRenderCallback(const void *)
	{
	}

	void GetVantoVersion(int *major, int *minor, int *build)
	{
		base::WriteVersion(major, minor, build);
	}
}
