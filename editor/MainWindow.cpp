/*
 * Runs one editor window: it wires the timeline, the map and the edit panels together, and carries
 * changes between them, the Environment and the host. The window keeps no Environment pointer of
 * its own but looks up its registry entry on each use, so once it is unregistered most of its
 * slots simply return. Edits arrive at propertiesChanged, which writes the sequence as text and
 * tells the host, while storeForUndo and Undo keep and restore snapshots. Data that changes from
 * outside the panels has to be followed by UpdateControlsFromData, or they go on showing old
 * values.
 */
#include "editor/MainWindow.h"
#include "Base/DefaultProfiler.h"
#include "Base/EnvironmentVariables.h"
#include "Base/ProfilingInterface.h"
#include "Base/Reports.h"
#include "Sky/ChunkInputOutput.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "editor/SequenceText.h"
#include "editor/StyleSheetPaths.h"
#include "editor/Translations.h"
#include "editor/UndoSnapshot.h"
#include "editor/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vanto::editor
{
	namespace
	{
		// Storing a 31st snapshot drops the oldest.
		constexpr size_t UndoLimit = 30;
		// How many times one change is told to a host that changes the sequence in each callback.
		constexpr int RetellLimit = 8;
		constexpr unsigned EditorUIFeatures = 0xFFD7;
		// From a property row up to the scroll area: panel, editor, properties, contents, area, tab.
		constexpr int LayoutDepth = 6;

		// Ignores case, so "sequence" and "Sequence" are the same property, and a null name
		// matches nothing.
		bool PropertyNameIs(const char *name, const char *expected)
		{
			return name && QString::compare(QString::fromUtf8(name), QLatin1String(expected), Qt::CaseInsensitive) == 0;
		}

		// One profiler shared by all windows. It is static because the profiling interface is
		// handed its address and it must outlive the window that registered it.
		base::DefaultProfiler &EditorProfiler()
		{
			static base::DefaultProfiler profiler;
			return profiler;
		}
	}

	// The Environment is borrowed, not owned. If anything here throws, the destructor does not
	// run, so settings are neither read back nor written for a window that was only half made.
	MainWindow::MainWindow(clouds::Environment *environment, int flags, QWidget *parent, Qt::WindowFlags windowFlags,
						   const QString &styleName)
		: QWidget(parent, windowFlags), hostFlags(flags), style(styleName)
	{
		if (!environment)
			throw std::runtime_error("MainWindow needs an Environment.");
		ui.setupUi(this);
		ui.skyEditWidget->SetShowInterpolationControls(false);
		ui.cloudLayerEditWidget->SetShowInterpolationControls(false);
		Connect(&colourTableTimer, SIGNAL(timeout()), this, SLOT(checkIfColourTableReady()));
		// The same flag bit adds "Unity" to the settings name in GetSettingsApplicationName.
		if (hostFlags & 2)
		{
			ui.copySequence->hide();
			ui.pasteSequence->hide();
		}
		palavex::QEditWidget::setUIFeatures(EditorUIFeatures);
		ui.skyTimelineWidget->SetEnvironment(environment);
		RegisterKeyframers(*environment);
		for (palavex::QEditWidget *w : std::initializer_list<palavex::QEditWidget *>{
				 ui.keyframeEditWidget, ui.cloudKeyframeEditWidget, ui.cloudLayerEditWidget, ui.skyEditWidget, ui.lightningWidget, ui.presetsWidget})
			w->SetSkyTimelineWidget(ui.skyTimelineWidget);
		readSettings();
		base::SetUseExternalTextures(true);
		LoadStyleSheet(style);
		base::SetProfilingInterface(base::GetThreadId(), &EditorProfiler());
		ui.keyframeMapWidget->SetEnvironment(environment);

		// The connections every window makes; a failure ends the construction.
		auto *timeline = ui.skyTimelineWidget;
		Connect(timeline, SIGNAL(selectionChanged()), ui.presetsWidget, SLOT(UpdateControlsFromData()));
		Connect(ui.presetsWidget, SIGNAL(presetApplied()), this, SLOT(propertiesChanged()));
		// This joins a signal to a signal: applying a preset makes the timeline announce a
		// selection change, which refreshes the panels through the selectionChanged connections
		// below.
		Connect(ui.presetsWidget, SIGNAL(presetApplied()), timeline, SIGNAL(selectionChanged()));
		Connect(timeline, SIGNAL(timeChanged()), this, SLOT(timeChanged()));
		Connect(timeline, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(timeline, SIGNAL(propertiesChanged()), ui.keyframeEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(propertiesChanged()), ui.cloudKeyframeEditWidget, SLOT(UpdateControlsFromData()));
		Connect(ui.keyframeMapWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(ui.skyEditWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(ui.cloudLayerEditWidget, SIGNAL(updateCloudKeyframeControls()), ui.cloudKeyframeEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(selectionChanged()), ui.cloudLayerEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(selectionChanged()), ui.skyEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(selectionChanged()), ui.keyframeEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(selectionChanged()), ui.cloudKeyframeEditWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(selectionChanged()), ui.lightningWidget, SLOT(UpdateControlsFromData()));
		Connect(timeline, SIGNAL(generateColours(unsigned)), this, SLOT(generateColours(unsigned)));
		Connect(ui.skyEditWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(timeline, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.cloudLayerEditWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.cloudKeyframeEditWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.keyframeEditWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.keyframeEditWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(this, SIGNAL(setCameraViewMatrix(const float *)), ui.keyframeMapWidget, SLOT(setCameraViewMatrix(const float *)));
		// Edits of a cloud layer, the cloud keyframes, a storm or a preset
		// would otherwise reach neither the host nor the undo stack.
		Connect(ui.cloudLayerEditWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(ui.cloudKeyframeEditWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(ui.lightningWidget, SIGNAL(propertiesChanged()), this, SLOT(propertiesChanged()));
		Connect(ui.lightningWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.presetsWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		Connect(ui.keyframeMapWidget, SIGNAL(storeForUndo()), this, SLOT(storeForUndo()));
		// The sky's colour strip follows edits of the sky.
		Connect(ui.keyframeEditWidget, SIGNAL(propertiesChanged()), timeline, SLOT(UpdateControlsFromData()));
		Connect(ui.skyEditWidget, SIGNAL(propertiesChanged()), timeline, SLOT(UpdateControlsFromData()));
		Connect(ui.presetsWidget, SIGNAL(presetApplied()), timeline, SLOT(UpdateControlsFromData()));

		// No selection has been announced yet, so the slot is called directly to give the panels
		// their first visibility.
		on_skyTimelineWidget_selectionChanged();
		ui.scrollAreaContents->installEventFilter(this);
		update();
	}

	// The child widgets are deleted only after this body, in the base class, so the panels still
	// exist when their settings are written.
	MainWindow::~MainWindow()
	{
		writeSettings();
		ClearUndoStack();
	}

	// Signals and slots named by text are matched at run time, so a misspelt or changed signature
	// still compiles. Throwing here turns it into a failed construction instead of a panel that
	// silently does not react.
	void MainWindow::Connect(const QObject *sender, const char *signal, const QObject *receiver, const char *slot)
	{
		if (!QObject::connect(sender, signal, receiver, slot))
			throw std::runtime_error("Failed to connect signal/slot.");
	}

	// The cloud keyframers are added to those the timeline has, so a second registration must be
	// preceded by ClearCloudKeyframers, as in Undo. Keyframers the Environment lacks are skipped.
	void MainWindow::RegisterKeyframers(clouds::Environment &environment)
	{
		if (environment.skyKeyframer)
			ui.skyTimelineWidget->SetSkyKeyframer(environment.skyKeyframer);
		if (environment.cloudKeyframer)
			ui.skyTimelineWidget->AddCloudKeyframer(environment.cloudKeyframer);
		if (environment.cloud2DKeyframer)
			ui.skyTimelineWidget->AddCloudKeyframer(environment.cloud2DKeyframer);
	}

	// Unknown names are ignored without a report. The length matters only for "Sequence"; the
	// other properties read their value up to its terminating zero.
	void MainWindow::SetString(const char *name, const char *value, int length)
	{
		if (PropertyNameIs(name, "PresetsPath"))
		{
			ui.skyTimelineWidget->SetPresetsPath(value);
			ui.presetsWidget->UpdateControlsFromData();
		}
		else if (PropertyNameIs(name, "Language") || PropertyNameIs(name, "Culture"))
			SetLanguage(QString::fromUtf8(value ? value : ""));
		else if (PropertyNameIs(name, "Sequence"))
		{
			WindowEntry *entry = FindWindowEntryByMainWindow(this);
			if (!entry || !entry->environment || !value)
				return;
			// With length 5, "abcdefg" loads as "abcde"; with 0 or a negative length all seven
			// bytes are taken. An empty text is ignored, so it cannot wipe the current sequence.
			const size_t size = length > 0 ? size_t(length) : strlen(value);
			if (size == 0)
				return;
			LoadSequenceText(*entry->environment, std::string(value, size));
			// The panels, the timeline and the map show the new sequence, not the old one's values.
			UpdateControlsFromData();
			// When the host pushes a sequence from inside its own callback, this call only marks
			// the change, and the outer propertiesChanged tells it afterwards.
			propertiesChanged();
		}
	}

	std::string MainWindow::GetString(const char *name) const
	{
		if (!PropertyNameIs(name, "Sequence"))
			return {};
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment)
			return {};
		return SequenceText(*entry->environment);
	}

	// The view number is ignored: there is one map camera, and the latest matrix from any view
	// moves it.
	void MainWindow::SetViewMatrix(int, const float *viewMatrix)
	{
		ui.keyframeMapWidget->setCameraViewMatrix(viewMatrix);
		update();
	}

	void MainWindow::Idle()
	{
		QCoreApplication::processEvents(QEventLoop::AllEvents);
	}

	void MainWindow::timeChanged()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment || !entry->environment->skyKeyframer)
			return;
		const float time = entry->environment->skyKeyframer->GetTime();
		ui.keyframeMapWidget->update();
		if (Callbacks().timeChanged)
		{
			// While this scope lives, CloseUI hides and unregisters the window but puts off
			// deleting it, so a host may close the window from inside its callback.
			const HostCallbackScope scope;
			Callbacks().timeChanged(entry->hwnd, time);
		}
	}

	void MainWindow::propertiesChanged()
	{
		// A host that mirrors the sequence pushes it back from inside the
		// callback: telling it again from in there would recurse for as long
		// as it pushes. Such a change is told once the callback has returned.
		if (tellingHost)
		{
			changedWhileTelling = true;
			return;
		}
		std::string told;
		for (int round = 0; round < RetellLimit; round++)
		{
			// Looked up afresh in each round, because the callback may have opened or closed
			// windows and so moved or removed the entry. A window closed by the host ends the loop
			// here.
			const WindowEntry *entry = FindWindowEntryByMainWindow(this);
			if (!entry || !entry->environment)
				return;
			crossplatform::TextFileOutput output(nullptr);
			entry->environment->SaveToText(output);
			const std::string text = output.getText();
			// The host already holds what it pushed back unchanged.
			if (round > 0 && text == told)
				return;
			// The flags must equal 1 exactly, so any further flag turns this saving off. It comes
			// before the callback check, so the file is kept current even when no callback is set.
			if (!entry->filename.empty() && hostFlags == 1)
				output.Save(entry->filename.c_str());
			if (!Callbacks().propertiesChanged)
				return;
			{
				const TellingHost telling(*this);
				// The window's members are read again after the callback, which works because a
				// close made during it leaves the object alive until later.
				const HostCallbackScope scope;
				Callbacks().propertiesChanged(entry->hwnd, text.c_str());
			}
			if (!changedWhileTelling)
				return;
			// Suppose A was told and the host pushed B: the next round finds B different from A
			// and tells it. Had the host pushed A back, the next round would find the texts equal
			// and stop.
			told = text;
		}
		VANTO_WARN << "The host changed the sequence again in each of " << RetellLimit
				   << " properties-changed callbacks; its last change is kept but not told to it" << std::endl;
	}

	// The stack owns its snapshots as raw pointers, so whoever removes one must also delete it.
	// The newest is at the back, where Undo takes it.
	void MainWindow::storeForUndo()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry)
			return;
		auto *snapshot = new sky::ChunkInputOutput(nullptr);
		if (entry->environment)
			WriteUndoSnapshot(*entry->environment, *snapshot);
		undoStack.push_back(snapshot);
		if (undoStack.size() > UndoLimit)
		{
			delete undoStack.front();
			undoStack.pop_front();
		}
		ui.actionUndo->setEnabled(true);
	}

	void MainWindow::Undo()
	{
		if (undoStack.empty() || !undoStack.back())
			return;
		WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment)
			return;
		sky::ChunkInputOutput *snapshot = undoStack.back();
		RestoreUndoSnapshot(*entry->environment, *snapshot);
		// The snapshot is deleted and popped before the host hears of the change, so the stack is
		// already consistent if the callback leads back into this window.
		delete snapshot;
		undoStack.pop_back();
		ui.skyTimelineWidget->ClearCloudKeyframers();
		RegisterKeyframers(*entry->environment);
		propertiesChanged();
		// The host may have closed the window when it heard of the change.
		if (!FindWindowEntryByMainWindow(this))
			return;
		UpdateControlsFromData();
	}

	// Used when the window is closed from inside a host callback and lives on for a while. The
	// host may free its Environment meanwhile, so the timeline and the map must hold no pointers
	// into it.
	void MainWindow::DetachEnvironment()
	{
		ui.skyTimelineWidget->ClearCloudKeyframers();
		ui.skyTimelineWidget->SetSkyKeyframer(nullptr);
		ui.skyTimelineWidget->SetEnvironment(nullptr);
		ui.keyframeMapWidget->SetEnvironment(nullptr);
	}

	void MainWindow::ClearUndoStack()
	{
		for (sky::ChunkInputOutput *snapshot : undoStack)
			delete snapshot;
		undoStack.clear();
		ui.actionUndo->setEnabled(false);
	}

	// No Connect call names this slot: setupUi links it by its name, made of the widget and its
	// signal. Renaming either would cut the link without a compile error. The same holds for the
	// copy, paste and preset slots.
	void MainWindow::on_skyTimelineWidget_selectionChanged()
	{
		// With flags equal to 1 the "ue4" sheet is used whatever style the host passed to the
		// constructor.
		LoadStyleSheet(hostFlags == 1 ? QStringLiteral("ue4") : style);
		// A negative index means that no layer is selected, which hides the layer panel; the storm
		// index below works the same way.
		const int layer = ui.skyTimelineWidget->getSelectedCloudLayer();
		ui.cloudLayerEditWidget->setIndex(layer);
		ui.cloudLayerEditWidget->setVisible(layer >= 0);
		ui.cloudKeyframeEditWidget->setVisible(ui.skyTimelineWidget->AnyCloudKeyframesSelected());
		ui.skyEditWidget->setVisible(ui.skyTimelineWidget->isSkySelected());
		ui.keyframeEditWidget->setVisible(ui.skyTimelineWidget->AnySkyKeyframesSelected());
		ui.lightningWidget->setVisible(ui.skyTimelineWidget->GetSelectedStorm() >= 0);
		// Lay the properties out now: each of their nested layouts asks its
		// parent's in a posted event of its own, and a paint before the last
		// showed the new selection's rows squeezed into the old one's space.
		for (int depth = 0; depth < LayoutDepth; depth++)
			QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
		ui.keyframeMapWidget->update();
		update();
	}

	void MainWindow::on_copySequence_clicked()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment)
			return;
		const std::string text = SequenceText(*entry->environment);
		// Qt does not support exceptions that pass through its signal delivery, so none may leave
		// this slot.
		try
		{
			if (QClipboard *clipboard = QGuiApplication::clipboard())
				clipboard->setText(QString::fromUtf8(text.c_str()), QClipboard::Clipboard);
		}
		catch (...)
		{
			std::cerr << "MainWindow(" << __LINE__ << "): warning B0001: Qt error" << std::endl;
		}
	}

	void MainWindow::on_pasteSequence_clicked()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment || !QGuiApplication::clipboard())
			return;
		const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
		LoadSequenceText(*entry->environment, std::string(text.constData()));
		UpdateControlsFromData();
	}

	void MainWindow::on_showPresets_toggled(bool)
	{
		// Reads the button instead of the argument, so readSettings can call this slot to bring
		// the panel in line with the button.
		ui.presetsWidget->setVisible(ui.showPresets->isChecked());
	}

	void MainWindow::generateColours(unsigned)
	{
	}

	void MainWindow::checkIfColourTableReady()
	{
		colourTableTimer.start(colourTableTimer.interval());
	}

	void MainWindow::UpdateControlsFromData()
	{
		// This silences only signals the window itself emits, such as setCameraViewMatrix. The
		// panels' own signals still arrive at its slots.
		blockSignals(true);
		errno = 0;
		ui.cloudKeyframeEditWidget->UpdateControlsFromData();
		ui.keyframeEditWidget->UpdateControlsFromData();
		ui.cloudLayerEditWidget->UpdateControlsFromData();
		ui.skyEditWidget->UpdateControlsFromData();
		ui.skyTimelineWidget->UpdateControlsFromData();
		ui.cloudLayerEditWidget->UpdateControlsFromData();
		// The visible panels depend on the timeline's selection, so this comes after the timeline
		// has been refreshed.
		on_skyTimelineWidget_selectionChanged();
		blockSignals(false);
		update();
	}

	// Each kind of host gets its own settings file: flags 1 give "OrvellePluginUnreal", 2 give
	// "OrvellePluginUnity" and 3 give "OrvellePluginUnityUnreal". Changing a part of the name
	// leaves users' stored settings behind under the old one.
	QString MainWindow::GetSettingsApplicationName() const
	{
		QString name = QStringLiteral("OrvellePlugin");
		if (hostFlags & 2)
			name += QStringLiteral("Unity");
		if (hostFlags & 1)
			name += QStringLiteral("Unreal");
		if (hostFlags & 8)
			name += QStringLiteral("Vision");
		return name;
	}

	void MainWindow::readSettings()
	{
		QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vanto"), GetSettingsApplicationName());
		ui.keyframeEditWidget->readSettings(settings);
		ui.skyEditWidget->readSettings(settings);
		ui.cloudLayerEditWidget->readSettings(settings);
		ui.cloudKeyframeEditWidget->readSettings(settings);
		on_showPresets_toggled(ui.showPresets->isChecked());
	}

	void MainWindow::writeSettings()
	{
		// The destructor calls this, and an exception leaving a destructor would end the host's
		// process, so a failed write is dropped.
		try
		{
			QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vanto"), GetSettingsApplicationName());
			ui.cloudLayerEditWidget->writeSettings(settings);
			ui.cloudKeyframeEditWidget->writeSettings(settings);
			ui.skyEditWidget->writeSettings(settings);
			ui.keyframeEditWidget->writeSettings(settings);
		}
		catch (...)
		{
		}
	}

	// Tries every folder without stopping at the first match, and each file found replaces the
	// sheet before it, so the last folder holding the name wins. If none has it, the current sheet
	// stays. The sheet belongs to the application and therefore restyles all windows.
	void MainWindow::LoadStyleSheet(const QString &name)
	{
		QStringList &paths = StyleSheetPaths();
		if (paths.isEmpty())
			paths.append(QCoreApplication::applicationDirPath() + QStringLiteral("/qss"));
		for (const QString &folder : paths)
		{
			// The name is lowered, so "UE4" opens "ue4.qss"; on a case-sensitive file system the
			// files must have lower-case names.
			QFile file(folder + QLatin1Char('/') + name.toLower() + QStringLiteral(".qss"));
			if (!file.open(QIODevice::ReadOnly))
				continue;
			const QByteArray bytes = file.readAll();
			// The sheet ends at the first zero byte, if there is one; whatever follows it is not
			// applied.
			const int end = bytes.indexOf('\0');
			if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
				application->setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
		}
	}

	void MainWindow::SetLanguage(const QString &language)
	{
		if (SwitchLanguage(language))
			ui.retranslateUi(this);
	}

	bool MainWindow::eventFilter(QObject *watched, QEvent *event)
	{
		// Returning true keeps the resize from the scroll area's contents. With hints of 300 for
		// the contents, 250 for the sky panel and 400 for the properties, 300 is less than 400 and
		// the event is held back; with contents of 450 it passes.
		if (watched == ui.scrollAreaContents && event->type() == QEvent::Resize)
			return std::max(ui.scrollAreaContents->minimumSizeHint().height(), ui.skyEditWidget->minimumSizeHint().height()) <
				   ui.propertiesWidget->minimumSizeHint().height();
		return false;
	}

	void MainWindow::keyReleaseEvent(QKeyEvent *event)
	{
		// The modifiers must be Control alone, so Ctrl+Shift+Z does not undo.
		if (event->key() == Qt::Key_Z && event->modifiers() == Qt::ControlModifier)
			Undo();
	}

	void MainWindow::resizeEvent(QResizeEvent *event)
	{
		QWidget::resizeEvent(event);
	}

	void MainWindow::hideEvent(QHideEvent *)
	{
		// A window can be hidden long before it is deleted, so the settings are saved here as well
		// as in the destructor.
		writeSettings();
	}
}
