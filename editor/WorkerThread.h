#pragma once
// The editor's worker thread: sets up an idle timer and ends at once, so all
// of the editor's event processing stays on the host's thread.
#include <QObject>
#include <QThread>

class QApplication;

namespace vanto::editor
{
	class IdleWorker : public QObject
	{
		Q_OBJECT
	public slots:
		// Processes pending events and flushes, when the application is a QApplication.
		void Idle();
	};

	class WorkerThread : public QThread
	{
		Q_OBJECT
	public:
		explicit WorkerThread(QApplication *application) : app(application) {}

	protected:
		void run() override;

	private:
		QApplication *app;
	};
}
