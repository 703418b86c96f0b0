/*
 * Places a widget's native window inside a host's X11 window and passes the host window's events
 * on to the widget. The constructor sets up the link in steps that depend on each other, and stops
 * early, leaving a plain widget, when there is no host or the platform isn't xcb.
 */
#include "editor/QWinWidget.h"
#include "editor/HostWindowEvents.h"

#include <QGuiApplication>
#include <QWindow>

namespace vanto::editor
{
	QWinWidget::QWinWidget(HWND hostWindow, QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), host(hostWindow)
	{
		if (!host || QGuiApplication::platformName() != QLatin1String("xcb"))
			return;
		const WId hostId = WId(reinterpret_cast<uintptr_t>(host));
		setAttribute(Qt::WA_NativeWindow);
		// Called for its side effect: it creates the native window, without which windowHandle()
		// below would be null.
		winId();
		foreignHost = QWindow::fromWinId(hostId);
		if (!foreignHost)
			return;
		windowHandle()->setParent(foreignHost);
		hostEvents = std::make_unique<HostWindowEvents>(uint32_t(hostId), [this](void *event) { deliverHostEvent(event); });
	}

	QWinWidget::~QWinWidget()
	{
		// The listener's callback captures this, so it goes first.
		hostEvents.reset();
		// The foreign window owns our window's handle as a Qt child: take
		// ours down first so deleting it leaves nothing dangling.
		destroy();
		delete foreignHost;
	}

	void QWinWidget::show()
	{
		QWidget::show();
	}

	uint32_t QWinWidget::registerMessage(const char *name)
	{
		return hostEvents ? hostEvents->InternAtom(name) : 0;
	}

	bool QWinWidget::deliverHostEvent(void *event)
	{
		long result = 0;
		return nativeEvent(QByteArrayLiteral("xcb_generic_event_t"), event, &result);
	}

	bool QWinWidget::nativeEvent(const QByteArray &eventType, void *message, long *result)
	{
		return QWidget::nativeEvent(eventType, message, result);
	}
}
