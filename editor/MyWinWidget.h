#pragma once
// The host window as the editor sees it: keeps fixed margins to the host
// area's edges, answers the host's "RESIZE" message (the area's new size,
// width in the low 16 bits and height in the next 16 of the message's first
// value), follows the host window's own size changes when asked, and shows
// the arrow cursor over the editor.
#include "editor/QWinWidget.h"

namespace vanto::editor
{
	class MyWinWidget : public QWinWidget
	{
	public:
		MyWinWidget(HWND hostWindow, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
		~MyWinWidget() override;
		MyWinWidget(const MyWinWidget &) = delete;
		MyWinWidget &operator=(const MyWinWidget &) = delete;

		// Process-wide: the latest OpenUI decides for every wrapper.
		static bool followHostSize;

		int32_t marginLeft = 0;
		int32_t marginTop = 0;
		int32_t marginRight = 0;
		int32_t marginBottom = 0;
		uint32_t resizeMessage = 0;

	protected:
		bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
	};
}
