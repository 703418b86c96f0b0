/*
 * Filters the native X11 events of the embedded editor: host size changes and resize messages
 * become a new geometry, and the rest goes to QWinWidget.
 */
#include "editor/MyWinWidget.h"

#include <xcb/xcb.h>

namespace vanto::editor
{
	bool MyWinWidget::followHostSize = false;

	MyWinWidget::MyWinWidget(HWND hostWindow, QWidget *parent, Qt::WindowFlags flags) : QWinWidget(hostWindow, parent, flags)
	{
		resizeMessage = registerMessage("RESIZE");
		// X11 keeps a cursor per window: the arrow, whatever the host shows.
		setCursor(Qt::ArrowCursor);
	}

	MyWinWidget::~MyWinWidget() = default;

	bool MyWinWidget::nativeEvent(const QByteArray &eventType, void *message, long *result)
	{
		if (!message || eventType != "xcb_generic_event_t")
			return QWinWidget::nativeEvent(eventType, message, result);
		const auto *event = static_cast<const xcb_generic_event_t *>(message);
		// The top bit marks events sent by another client, so a sent client message arrives as 161
		// and is reduced to 33, XCB_CLIENT_MESSAGE.
		const uint8_t type = event->response_type & 0x7f;
		const uintptr_t hostId = reinterpret_cast<uintptr_t>(hostWindow());
		if (followHostSize && type == XCB_CONFIGURE_NOTIFY)
		{
			const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
			if (configure->window == hostId)
			{
				// Fills the whole host window; the margins apply only to the resize message below.
				setGeometry(0, 0, configure->width, configure->height);
				// False lets Qt go on handling the event itself.
				return false;
			}
		}
		if (type == XCB_CLIENT_MESSAGE && resizeMessage != 0)
		{
			const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
			if (client->type == resizeMessage && client->format == 32)
			{
				const uint32_t size = client->data.data32[0];
				// For example, 0x01E00280 gives width 640 and height 480; side margins of 10 each
				// then leave 620.
				const int width = int(size & 0xFFFF), height = int((size >> 16) & 0xFFFF);
				setGeometry(marginLeft, marginTop, width - marginRight - marginLeft, height - marginBottom - marginTop);
				return false;
			}
		}
		return QWinWidget::nativeEvent(eventType, message, result);
	}
}
