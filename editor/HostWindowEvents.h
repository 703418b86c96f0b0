#pragma once
// Watches a foreign X11 window over a connection of its own: selects its
// structure events (size changes, and the client messages a host sends to its
// window with that mask) and passes each event on as it arrives.
#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;
struct xcb_connection_t;

namespace vanto::editor
{
	class HostWindowEvents : public QObject
	{
		Q_OBJECT
	public:
		using Handler = std::function<void(void *event)>;
		// Connects to the display Qt uses; Valid() is false when that fails.
		HostWindowEvents(uint32_t window, Handler handler);
		~HostWindowEvents() override;
		HostWindowEvents(const HostWindowEvents &) = delete;
		HostWindowEvents &operator=(const HostWindowEvents &) = delete;

		bool Valid() const { return connection != nullptr; }
		uint32_t InternAtom(const char *name);

	private slots:
		void Drain();

	private:
		xcb_connection_t *connection = nullptr;
		QSocketNotifier *notifier = nullptr;
		Handler handler;
	};
}
