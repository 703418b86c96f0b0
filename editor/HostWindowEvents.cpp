/*
 * Opens a separate X connection for one window and lets a socket notifier call Drain when data
 * arrives on it. Drain passes each queued event to the handler and then frees it. If connecting
 * fails, there is no notifier and the other methods do nothing.
 */
#include "editor/HostWindowEvents.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace vanto::editor
{
	HostWindowEvents::HostWindowEvents(uint32_t window, Handler h) : handler(std::move(h))
	{
		xcb_connection_t *c = xcb_connect(nullptr, nullptr);
		if (!c || xcb_connection_has_error(c))
		{
			// xcb_connect returns an object even when it fails, and that object still has to be
			// released.
			if (c)
				xcb_disconnect(c);
			return;
		}
		connection = c;
		const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
		xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
		xcb_flush(connection);
		notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
		connect(notifier, &QSocketNotifier::activated, this, &HostWindowEvents::Drain);
	}

	HostWindowEvents::~HostWindowEvents()
	{
		// The notifier watches the connection's descriptor, so it must go before xcb_disconnect
		// closes it.
		delete notifier;
		if (connection)
			xcb_disconnect(connection);
	}

	uint32_t HostWindowEvents::InternAtom(const char *name)
	{
		if (!connection || !name)
			return 0;
		xcb_intern_atom_reply_t *reply =
			xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
		const uint32_t atom = reply ? reply->atom : 0;
		free(reply);
		// Waiting for the reply may have queued events that the socket will not announce again.
		Drain();
		return atom;
	}

	void HostWindowEvents::Drain()
	{
		if (!connection)
			return;
		while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
		{
			// The event is freed right after this call, so a handler must copy what it wants to
			// keep.
			if (handler)
				handler(event);
			free(event);
		}
	}
}
