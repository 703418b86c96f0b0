#pragma once
// The editor window of one open sequence: builds its form, hands the
// Environment and its keyframers to the widgets, wires their signals, and
// tells the host about every change and time change through the stored
// callbacks. It finds its own Environment, handle and file name through the
// window registry each time it needs them, so nothing runs for a window that
// is not (or no longer) registered.
#include "editor/MainWindowForm.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <string>

namespace vanto::clouds
{
	class Environment;
}

namespace vanto::sky
{
	class ChunkInputOutput;
}

namespace vanto::editor
{
	class MainWindow : public QWidget
	{
		Q_OBJECT
		// The colour-table timer has no parent, so this is how a test finds it.
		Q_PROPERTY(QObject *colourTableTimer READ ColourTableTimer CONSTANT)
	public:
		// environment must not be null. Throws std::runtime_error when a
		// signal cannot be connected.
		MainWindow(clouds::Environment *environment, int hostFlags, QWidget *parent, Qt::WindowFlags windowFlags,
				   const QString &style);
		~MainWindow() override;
		MainWindow(const MainWindow &) = delete;
		MainWindow &operator=(const MainWindow &) = delete;

		// "PresetsPath", "Language" or "Culture", "Sequence" (case ignored);
		// a length of 0 or less means the value runs to its terminating zero.
		void SetString(const char *name, const char *value, int length);
		// "Sequence" (case ignored) gives the sequence text; anything else is empty.
		std::string GetString(const char *name) const;
		void SetViewMatrix(int viewId, const float *viewMatrix);

		// "OrvellePlugin" and the hosts named by the flags.
		QString GetSettingsApplicationName() const;
		void readSettings();
		void writeSettings();
		void LoadStyleSheet(const QString &name);
		void SetLanguage(const QString &language);
		void Undo();
		// Lets go of the Environment and its keyframers: a window the host
		// closed from inside a callback reads nothing of them from then on.
		void DetachEnvironment();
		void ClearUndoStack();
		size_t UndoDepth() const { return undoStack.size(); }
		QObject *ColourTableTimer() { return &colourTableTimer; }

		Ui_MainWindow ui;

	signals:
		void setCameraViewMatrix(const float *matrix);
		void setUIFeatures(unsigned features);

	public slots:
		void Idle();
		void timeChanged();
		void propertiesChanged();
		void storeForUndo();
		void on_skyTimelineWidget_selectionChanged();
		void on_copySequence_clicked();
		void on_pasteSequence_clicked();
		void on_showPresets_toggled(bool checked);
		void generateColours(unsigned keyframeUid);
		void checkIfColourTableReady();
		void UpdateControlsFromData();

	protected:
		bool eventFilter(QObject *watched, QEvent *event) override;
		void keyReleaseEvent(QKeyEvent *event) override;
		void resizeEvent(QResizeEvent *event) override;
		void hideEvent(QHideEvent *event) override;

	private:
		void Connect(const QObject *sender, const char *signal, const QObject *receiver, const char *slot);
		void RegisterKeyframers(clouds::Environment &environment);

		// Marks the window's properties-changed callback as running, also
		// when the host's code throws out of it.
		struct TellingHost
		{
			explicit TellingHost(MainWindow &w) : window(w)
			{
				window.tellingHost = true;
				window.changedWhileTelling = false;
			}
			~TellingHost() { window.tellingHost = false; }
			TellingHost(const TellingHost &) = delete;
			TellingHost &operator=(const TellingHost &) = delete;
			MainWindow &window;
		};

		int hostFlags;
		QString style;
		QTimer colourTableTimer;
		std::deque<sky::ChunkInputOutput *> undoStack;
		bool tellingHost = false;
		bool changedWhileTelling = false;	 // the sequence changed inside that callback
	};
}
