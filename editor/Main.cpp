// The editor's start-up and shut-down: the first OpenUI brings up Qt inside
// the host process; each OpenUI builds one window for a host window handle.
#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"
#include "Clouds/Environment.h"
#include "editor/CelvaneUI.h"
#include "editor/GuardedExport.h"
#include "editor/MainWindow.h"
#include "editor/MyWinWidget.h"
#include "editor/StartupState.h"
#include "editor/StyleSheetPaths.h"
#include "editor/WindowRegistry.h"
#include "editor/WorkerThread.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace vanto::editor
{
	namespace
	{
		constexpr RECT DefaultRect = {0, 0, 400, 400};

		// Reports and clears an errno the C library left behind.
		void CheckErrno(int line)
		{
			base::detail::ReportErrno("Main", line, true);
		}

		// The folder of the library that holds this code, with its separator at
		// the end; empty when unknown. Pins the library: Qt keeps pointers into
		// it from now on, so it must never be unloaded.
		std::string LibraryFolder()
		{
			Dl_info info = {};
			if (!dladdr(reinterpret_cast<const void *>(&LibraryFolder), &info) || !info.dli_fname)
				return {};
			static void *pinned = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
			(void)pinned;
			const std::string name = info.dli_fname;
			const size_t separator = name.find_last_of("/\\");
			return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
		}

		// Qt keeps references to the argument count and list for the life of the application.
		int applicationArgc = 0;
		char applicationName[] = "Orvelle_DLL";
		char dpiArgument[] = "-dpiawareness=0,1,2";
		char *applicationArgv[] = {applicationName, dpiArgument, nullptr};

		void FirstStartUp(int flags, const QString &cwd)
		{
			StartupState &state = Startup();
			const QString lib = QString::fromStdString(LibraryFolder());
			const QString arch = QStringLiteral("x86") + QStringLiteral("_64");
			QStringList folders;
			if (flags & HOST_UNREAL)
			{
				folders << lib + "plugins/platforms" << lib + "plugins";
				state.presetsPath = cwd + "/../../Plugins/CelvanePlugin/Resources/Presets";
			}
			else
			{
				folders << cwd + QString("/Assets/Vanto/Plugins/%1/dependencies/plugins").arg(arch)
						<< cwd + QString("/Assets/Vanto/Plugins/%1/dependencies/plugins/platforms").arg(arch);
				if (flags & HOST_UNITY)
					folders << cwd + QString("/Assets/Plugins/%1/dependencies/plugins").arg(arch);
				else
					folders << cwd + "/../../Plugins/CelvanePlugin/Binaries/Win64/plugins";
				state.presetsPath = cwd + "/Assets/Vanto/Presets";
			}
			CheckErrno(__LINE__);

			// The host's folders come first; Qt's own stay after them, since
			// without them Qt finds no platform plug-in here and the
			// application would end the host.
			const QStringList remembered = QCoreApplication::libraryPaths();
			QCoreApplication::setLibraryPaths(folders + remembered);
			for (const QString &path : remembered)
				std::cout << " library path " << path.toStdString() << std::endl;
			CheckErrno(__LINE__);

			const QString qtdir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("QTDIR"));
			for (const char *name : {"QTDIR", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
				unsetenv(name);
			if (state.highDpiAware)
				setenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1", 1);
			std::cout << " QTDIR " << qtdir.toStdString() << std::endl;
			CheckErrno(__LINE__);

			applicationArgc = state.highDpiAware ? 2 : 1;
			CheckErrno(__LINE__);
			if (state.highDpiAware)
			{
				QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
				CheckErrno(__LINE__);
				QGuiApplication::setDesktopSettingsAware(true);
			}
			CheckErrno(__LINE__);

			auto *application = new QApplication(applicationArgc, applicationArgv);
			errno = 0;
			if (!qtdir.isEmpty())
				setenv("QTDIR", qtdir.toUtf8().constData(), 1);
			QCoreApplication::setOrganizationDomain(QStringLiteral("Vanto"));
			QCoreApplication::setOrganizationName(QStringLiteral("Vanto"));
			QCoreApplication::setApplicationName(QStringLiteral("Orvelle"));
			QCoreApplication::setApplicationVersion(QStringLiteral("4.1"));
			QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

			state.workerThread = new WorkerThread(application);
			state.workerThread->start(QThread::InheritPriority);
		}

		void Open(HWND hwnd, const RECT *uiRect, const RECT *hostRect, clouds::Environment *hostEnvironment, int flags,
				  const char *style)
		{
			errno = 0;
			if (WindowEntry *entry = FindWindowEntry(hwnd))
			{
				entry->mainWindow->show();
				entry->mainWindow->raise();
				entry->mainWindow->activateWindow();
				return;
			}
			const std::string cwd = base::EnvironmentVariables::GetWorkingDirectory();
			std::cout << "Project directory: " << cwd << std::endl;
			PushStyleSheetFolder((cwd + "/Assets/Vanto/qss").c_str());
			const bool haveApplication = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
			CheckErrno(__LINE__);
			if (!haveApplication)
				FirstStartUp(flags, QString::fromStdString(cwd));
			CheckErrno(__LINE__);

			MyWinWidget::followHostSize = (flags & HOST_FOLLOW_SIZE) != 0;
			const bool embedded = (flags & HOST_UNREAL) != 0;
			const RECT ui = uiRect ? *uiRect : DefaultRect;
			const RECT area = hostRect ? *hostRect : DefaultRect;
			CheckErrno(__LINE__);

			// Owned here until the window is registered, so a failure on the
			// way frees what it had made.
			std::unique_ptr<MyWinWidget> wrapper;
			if (embedded)
			{
				wrapper = std::make_unique<MyWinWidget>(hwnd, nullptr, Qt::WindowFlags());
				wrapper->marginLeft = ui.left - area.left;
				wrapper->marginTop = ui.top - area.top;
				wrapper->marginRight = area.right - ui.right;
				wrapper->marginBottom = area.bottom - ui.bottom;
				wrapper->setGeometry(ui.left, ui.top, ui.right - ui.left, ui.bottom - ui.top);
				wrapper->setLayout(new QVBoxLayout);
			}
			std::unique_ptr<clouds::Environment> ownEnvironment;
			clouds::Environment *environment = hostEnvironment;
			if (!environment)
			{
				ownEnvironment = std::make_unique<clouds::Environment>(nullptr);
				environment = ownEnvironment.get();
			}
			CheckErrno(__LINE__);

			Qt::WindowFlags windowFlags;
			if (flags & HOST_UNITY)
				windowFlags = Qt::Tool | Qt::WindowStaysOnTopHint;
			std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(environment, flags, wrapper.get(), windowFlags,
																			   QString::fromUtf8(style ? style : ""));
			CheckErrno(__LINE__);
			if (wrapper)
			{
				wrapper->layout()->addWidget(window.get());
				wrapper->show();
				errno = 0;
				wrapper->setGeometry(ui.left, ui.top, ui.right - ui.left, ui.bottom - ui.top);
			}
			window->SetString("PresetsPath", Startup().presetsPath.toUtf8().constData(), 0);

			WindowEntry entry;
			entry.winWidget = wrapper.release();
			entry.mainWindow = window.release();
			entry.hwnd = hwnd;
			entry.environment = environment;
			entry.externalEnvironment = hostEnvironment != nullptr;
			ownEnvironment.release();
			Windows().push_back(entry);
			Windows().back().mainWindow->show();
		}

		void Delete(const WindowEntry &closed)
		{
			delete closed.mainWindow;
			delete closed.winWidget;
			if (!closed.externalEnvironment)
				delete closed.environment;
		}

		void Close(HWND hwnd)
		{
			std::vector<WindowEntry> &windows = Windows();
			for (size_t i = 0; i < windows.size(); i++)
			{
				if (windows[i].hwnd != hwnd)
					continue;
				const WindowEntry closed = windows[i];
				windows[i] = windows.back();
				windows.pop_back();
				if (!InHostCallback())
				{
					Delete(closed);
					return;
				}
				// The window's code that called the host is still running:
				// out of the registry now, hidden, let go of the Environment
				// (the host may free its own at once) and deleted from the
				// event loop.
				if (closed.winWidget)
					closed.winWidget->hide();
				else
					closed.mainWindow->hide();
				closed.mainWindow->DetachEnvironment();
				DeleteOutsideHostCallbacks([closed]() { Delete(closed); });
				return;
			}
		}

		void Hide(HWND hwnd)
		{
			for (WindowEntry &entry : Windows())
			{
				if (entry.hwnd != hwnd)
					continue;
				if (entry.winWidget)
					entry.winWidget->hide();
				else if (entry.mainWindow)
					entry.mainWindow->hide();
			}
			QCoreApplication::processEvents(QEventLoop::AllEvents);
		}
	}

	StartupState &Startup()
	{
		static StartupState state;
		return state;
	}
}

using namespace vanto::editor;

extern "C"
{
	void OpenUI(HWND hwnd, const RECT *uiRect, const RECT *hostRect, vanto::clouds::Environment *environment, int flags,
				const char *style)
	{
		GuardedVoid("OpenUI", [&]() { Open(hwnd, uiRect, hostRect, environment, flags, style); });
	}

	void CloseUI(HWND hwnd)
	{
		GuardedVoid("CloseUI", [&]() { Close(hwnd); });
	}

	void HideUI(HWND hwnd)
	{
		GuardedVoid("HideUI", [&]() { Hide(hwnd); });
	}

	void SetHighDPIAware(bool aware)
	{
		Startup().highDpiAware = aware;
	}
}
