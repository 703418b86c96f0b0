#pragma once
// Our own small stand-in for the Windows migration kit's host-window widget:
// a native Qt widget placed inside a host's native window. On X11 the widget's
// window becomes a child of the host window, and the host window's own events
// (its size changes, the messages the host sends it) reach nativeEvent as
// "xcb_generic_event_t" messages, as Qt's own windows' events do. On a
// platform without foreign windows (offscreen, say) it is an ordinary
// top-level widget.
#include "editor/HostWindowTypes.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QWindow;

namespace vanto::editor
{
	class HostWindowEvents;

	class QWinWidget : public QWidget
	{
		Q_OBJECT
	public:
		QWinWidget(HWND hostWindow, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
		~QWinWidget() override;
		QWinWidget(const QWinWidget &) = delete;
		QWinWidget &operator=(const QWinWidget &) = delete;

		void show();
		HWND hostWindow() const { return host; }
		// True when the widget lives inside the host's native window.
		bool isEmbedded() const { return foreignHost != nullptr; }
		// The identifier of a named message, the same in every process that
		// asks for that name (an X11 atom); 0 where there is none.
		uint32_t registerMessage(const char *name);
		// Hands one of the host window's events to nativeEvent.
		bool deliverHostEvent(void *event);

	protected:
		bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

	private:
		HWND host;
		QWindow *foreignHost = nullptr;
		std::unique_ptr<HostWindowEvents> hostEvents;
	};
}
