// The editor embedded in a host's X11 window; runs under Xvfb (ctest's
// editor_x11) and is skipped on any other platform.
#include "EditorHost.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace vanto::test;

namespace
{
	// A host window on a connection of the host's own.
	class HostWindow
	{
	public:
		HostWindow(int width, int height)
		{
			connection = xcb_connect(nullptr, nullptr);
			if (xcb_connection_has_error(connection))
				return;
			xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
			root = screen->root;
			window = xcb_generate_id(connection);
			const uint32_t values[] = {screen->black_pixel};
			xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, uint16_t(width), uint16_t(height), 0,
							  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
			xcb_map_window(connection, window);
			xcb_flush(connection);
		}
		~HostWindow()
		{
			if (window)
				xcb_destroy_window(connection, window);
			xcb_disconnect(connection);
		}
		bool Valid() const { return window != 0; }
		HWND Handle() const { return reinterpret_cast<HWND>(uintptr_t(window)); }

		void Resize(int width, int height)
		{
			const uint32_t size[] = {uint32_t(width), uint32_t(height)};
			xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
			xcb_flush(connection);
		}
		// The host's "RESIZE" message: sent to its own window, to whoever watches its structure.
		void SendResize(int width, int height)
		{
			const char name[] = "RESIZE";
			xcb_intern_atom_reply_t *atom =
				xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
			xcb_client_message_event_t message = {};
			message.response_type = XCB_CLIENT_MESSAGE;
			message.format = 32;
			message.window = window;
			message.type = atom->atom;
			message.data.data32[0] = uint32_t(width) | (uint32_t(height) << 16);
			free(atom);
			xcb_send_event(connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&message));
			xcb_flush(connection);
		}
		// The geometry of the host window's only child, the editor: x, y, width, height.
		std::vector<int> ChildGeometry()
		{
			std::vector<int> g;
			xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
			if (tree && xcb_query_tree_children_length(tree) == 1)
			{
				xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(
					connection, xcb_get_geometry(connection, xcb_query_tree_children(tree)[0]), nullptr);
				if (r)
					g = {r->x, r->y, r->width, r->height};
				free(r);
			}
			free(tree);
			return g;
		}

	private:
		xcb_connection_t *connection = nullptr;
		xcb_window_t root = 0, window = 0;
	};

	// Runs the editor's events until the child has the geometry or a few seconds pass.
	std::vector<int> AwaitGeometry(EditorLibrary &editor, HostWindow &host, const std::vector<int> &expected)
	{
		QElapsedTimer timer;
		timer.start();
		std::vector<int> g;
		do
		{
			editor.UpdateUI();
			g = host.ChildGeometry();
		} while (g != expected && timer.elapsed() < 5000);
		return g;
	}
}

TEST(EditorX11, TheEditorSitsInTheHostWindowAndFollowsItsSize)
{
	if (!getenv("DISPLAY") || std::string(getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "xcb") != "xcb")
		GTEST_SKIP() << "needs an X server";
	EditorLibrary &editor = EditorLibrary::Get();
	HostWindow host(800, 600);
	ASSERT_TRUE(host.Valid());

	// Margins 10, 20, 30, 40 between the editor and the host area's edges.
	const RECT ui = {10, 20, 770, 560}, area = {0, 0, 800, 600};
	editor.OpenUI(host.Handle(), &ui, &area, nullptr, HOST_UNREAL, "");
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	EXPECT_EQ(AwaitGeometry(editor, host, {10, 20, 760, 540}), (std::vector<int>{10, 20, 760, 540}));

	// "RESIZE" keeps the margins.
	host.SendResize(1000, 700);
	EXPECT_EQ(AwaitGeometry(editor, host, {10, 20, 960, 640}), (std::vector<int>{10, 20, 960, 640}));
	// Without the follow flag the host's own size changes are not followed.
	host.Resize(900, 650);
	PumpEvents(editor, 200);
	EXPECT_EQ(host.ChildGeometry(), (std::vector<int>{10, 20, 960, 640}));

	ASSERT_EQ(MainWindows().size(), 1u);
	SavePicture(MainWindows()[0], "editor-embedded-x11.png");
	editor.CloseUI(host.Handle());
	PumpEvents(editor);
	EXPECT_TRUE(host.ChildGeometry().empty()) << "closing takes the editor out of the host window";

	// With flag 16 the editor fills the host window whenever its size changes.
	editor.OpenUI(host.Handle(), &ui, &area, nullptr, HOST_UNREAL | HOST_FOLLOW_SIZE, "");
	host.Resize(1024, 768);
	EXPECT_EQ(AwaitGeometry(editor, host, {0, 0, 1024, 768}), (std::vector<int>{0, 0, 1024, 768}));
	editor.CloseUI(host.Handle());
	PumpEvents(editor);
}
