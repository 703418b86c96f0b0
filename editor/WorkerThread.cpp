#include "editor/WorkerThread.h"

#include <QApplication>
#include <QTimer>

namespace vanto::editor
{
	void IdleWorker::Idle()
	{
		if (qobject_cast<QApplication *>(QCoreApplication::instance()))
		{
			QCoreApplication::processEvents(QEventLoop::AllEvents);
			// Deprecated in Qt 5.15 but still the call that pushes out what the window system holds.
			QT_WARNING_PUSH
			QT_WARNING_DISABLE_DEPRECATED
			QCoreApplication::flush();
			QT_WARNING_POP
		}
	}

	void WorkerThread::run()
	{
		QTimer timer;
		IdleWorker worker;
		connect(&timer, SIGNAL(timeout()), &worker, SLOT(Idle()));
		timer.start(100);
		timer.setSingleShot(false);
	}
}
