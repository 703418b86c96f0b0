// CelvaneUI driven through its C interface by a stand-in host, offscreen.
#include "EditorHost.h"

#include "Base/Reports.h"
#include "Clouds/Environment.h"
#include "Sky/SkyKeyframer.h"
#include "editor/SequenceText.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vanto;
using namespace vanto::test;

namespace
{
	// The first start-up happens once per process: what it found before and
	// made after is kept for the tests that check it.
	struct FirstStartUp
	{
		std::string project;
		QStringList qtPathsBefore;

		static FirstStartUp &Get()
		{
			// The static runs Make on the first call, from whichever test comes first; later calls
			// return the same record.
			static FirstStartUp once = Make();
			return once;
		}

	private:
		static FirstStartUp Make()
		{
			FirstStartUp s;
			// The plug-in folders are expected under the working directory, so it is changed
			// before the library starts up.
			const std::filesystem::path project = std::filesystem::current_path() / "editor-project";
			std::filesystem::create_directories(project);
			std::filesystem::current_path(project);
			s.project = project.string();
			// Taken before OpenUI, which puts folders of its own in front of these.
			s.qtPathsBefore = QCoreApplication::libraryPaths();
			// Both variables are set so that the test can tell them apart afterwards: QTDIR must
			// survive the start-up, QT_PLUGIN_PATH must be gone.
			setenv("QTDIR", "/opt/host-qt", 1);
			setenv("QT_PLUGIN_PATH", "/opt/host-qt/plugins", 1);
			EditorLibrary &editor = EditorLibrary::Get();
			// These callbacks are registered once for the whole process, so a test that replaces
			// one has to put it back.
			editor.SetCelvaneUILogCallback(HostLog::Collect);
			editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
			editor.SetOnTimeChangedCallback(HostInbox::OnTime);
			// This window is opened only for the start-up it causes and is closed at once, so it
			// does not count among the windows of later tests.
			editor.OpenUI(Handle(0xF00), nullptr, nullptr, nullptr, HOST_UNITY, "");
			editor.CloseUI(Handle(0xF00));
			return s;
		}
	};

	// The tests share one loaded library. Each starts with an empty log and inbox, and leaves no
	// window open under the two handles used here, so a test may open either without closing it.
	class EditorExports : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The start-up comes before the clearing, or what it logs and sends would show up in
			// the first test's log and inbox.
			FirstStartUp::Get();
			HostLog::Clear();
			HostInbox::Clear();
		}
		void TearDown() override
		{
			// Closing a handle that has no window does nothing, so both are closed whatever the
			// test opened.
			for (uintptr_t h : {0x101u, 0x102u})
				editor.CloseUI(Handle(h));
		}

		std::string Sequence(HWND hwnd)
		{
			// The library asks this allocator for the memory and the caller frees it. An unknown
			// handle gives null, which becomes an empty string here, and freeing null does
			// nothing.
			char *text = editor.StaticGetSequence(hwnd, [](int bytes) { return static_cast<char *>(std::malloc(size_t(bytes))); });
			std::string s = text ? text : "";
			std::free(text);
			return s;
		}

		// A sequence unlike the default one: the default in another time zone.
		static std::string EditedSequence()
		{
			// Each call builds a new environment with keyframe ids of its own, so two calls give
			// different texts. A test that compares exactly must keep the result of one call.
			clouds::Environment environment(nullptr);
			environment.skyKeyframer->SetTimezoneHours(3.0f);
			return editor::SequenceText(environment);
		}

		EditorLibrary &editor = EditorLibrary::Get();
	};
}

TEST_F(EditorExports, TheFirstStartUpPutsTheHostsPluginFoldersBeforeQtsOwn)
{
	const FirstStartUp &s = FirstStartUp::Get();
	const QString project = QString::fromStdString(s.project);
	const QStringList paths = QCoreApplication::libraryPaths();
	// Fatal, because the three lines below index the list.
	ASSERT_GE(paths.size(), 3);
	EXPECT_EQ(paths[0], project + "/Assets/Vanto/Plugins/x86_64/dependencies/plugins");
	EXPECT_EQ(paths[1], project + "/Assets/Vanto/Plugins/x86_64/dependencies/plugins/platforms");
	EXPECT_EQ(paths[2], project + "/Assets/Plugins/x86_64/dependencies/plugins");
	// Qt's own folders stay behind them, or Qt would find no platform plug-in.
	for (const QString &own : s.qtPathsBefore)
		EXPECT_TRUE(paths.mid(3).contains(own)) << own.toStdString();

	EXPECT_STREQ(getenv("QTDIR"), "/opt/host-qt");
	EXPECT_EQ(getenv("QT_PLUGIN_PATH"), nullptr);
	EXPECT_STREQ(getenv("QT_AUTO_SCREEN_SCALE_FACTOR"), "1");
	EXPECT_EQ(QCoreApplication::organizationName(), "Vanto");
	EXPECT_EQ(QCoreApplication::applicationName(), "Orvelle");
	EXPECT_EQ(QCoreApplication::applicationVersion(), "4.1");
	EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
}

TEST_F(EditorExports, TwoHandlesGiveTwoWindowsThatHideShowAndCloseApart)
{
	// Windows are counted from this baseline, so the checks hold even if others exist.
	const size_t before = MainWindows().size();
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	editor.OpenUI(Handle(0x102), nullptr, nullptr, nullptr, 0, "");
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");	// shows the first again, makes nothing
	PumpEvents(editor);
	// Three calls with two different handles make two windows.
	ASSERT_EQ(MainWindows().size(), before + 2);
	auto visible = []() {
		int n = 0;
		for (QWidget *w : MainWindows())
			n += w->isVisible();
		return n;
	};
	EXPECT_EQ(visible(), 2);
	for (QWidget *w : MainWindows())
		EXPECT_EQ(w->windowTitle(), "Orvelle");

	// Hiding keeps the window: opening the same handle again brings the visible count from 1 back
	// to 2.
	editor.HideUI(Handle(0x101));
	EXPECT_EQ(visible(), 1);
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	EXPECT_EQ(visible(), 2);

	// The identity with 5, 6, 7 in its last row. Nothing is read back; the calls only have to work
	// while two windows are open.
	const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
	editor.SetView(0, view, nullptr);
	editor.UpdateUI();

	editor.CloseUI(Handle(0x101));
	EXPECT_EQ(MainWindows().size(), before + 1);
	// Sequence is empty only when the library answers null or an empty text, so it shows whether a
	// handle still leads to a window.
	EXPECT_FALSE(Sequence(Handle(0x102)).empty()) << "the second window is still reachable by its handle";
	EXPECT_TRUE(Sequence(Handle(0x101)).empty());
	editor.CloseUI(Handle(0x102));
	EXPECT_EQ(MainWindows().size(), before);
}

TEST_F(EditorExports, ASequenceGivenInIsReadBackAndSentToTheHost)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	const std::string given = EditedSequence();
	// If the window already held this sequence, reading it back would prove nothing.
	ASSERT_TRUE(Sequence(Handle(0x101)) != given);

	// A length of 0 takes the text up to its terminating zero.
	editor.StaticSetSequence(Handle(0x101), given.c_str(), 0);
	EXPECT_TRUE(Sequence(Handle(0x101)) == given) << "the sequence given";
	ASSERT_EQ(HostInbox::properties.size(), 1u);
	EXPECT_EQ(HostInbox::properties[0].hwnd, Handle(0x101));
	EXPECT_TRUE(HostInbox::properties[0].text == given) << "the host receives the sequence given";

	// A positive length reads exactly that many bytes, whatever follows.
	editor.StaticSetUIString(Handle(0x101), "Sequence", Sequence(Handle(0x102)).c_str());	// nothing: unknown handle
	// The tail is no valid sequence, so reading past the given length would not give back the same
	// text.
	const std::string withTail = given + "\nnot a sequence {{{";
	editor.StaticSetSequence(Handle(0x101), withTail.c_str(), int(given.size()));
	EXPECT_TRUE(Sequence(Handle(0x101)) == given) << "exactly the given length";
	// One entry for each StaticSetSequence call: the second is sent although its text equals the
	// first, and the call with the unknown handle adds none.
	EXPECT_EQ(HostInbox::properties.size(), 2u);
}

TEST_F(EditorExports, AStringIsCopiedOnlyIntoABufferThatHoldsIt)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	const std::string text = Sequence(Handle(0x101));
	const int length = int(text.size());
	// The filler and the 8 spare bytes make any write beyond the text and its terminator visible.
	std::vector<char> buffer(text.size() + 8, '#');

	// The answer is the full length even when nothing is copied, so a host can learn the size it
	// needs. This lower-case name and the capitalised one below reach the same text.
	EXPECT_EQ(editor.StaticGetString(Handle(0x101), "sequence", buffer.data(), length - 1), length);
	EXPECT_EQ(buffer[0], '#') << "a buffer too small is left as it was";
	// The length passed leaves out the terminator, so the buffer must have one byte more. With a
	// text of 100 characters, 100 is passed, bytes 0 to 99 hold the text, byte 100 the zero, and
	// byte 101 still holds the filler.
	EXPECT_EQ(editor.StaticGetString(Handle(0x101), "Sequence", buffer.data(), length), length);
	EXPECT_EQ(std::string(buffer.data()), text);
	EXPECT_EQ(buffer[size_t(length) + 1], '#') << "length + 1 bytes are written, no more";
	EXPECT_EQ(editor.StaticGetString(Handle(0x101), "Sequence", nullptr, 0), length) << "the length alone";

	// The filler is put back so that the zero written for an unknown name can be seen.
	buffer[0] = '#';
	EXPECT_EQ(editor.StaticGetString(Handle(0x101), "NoSuchName", buffer.data(), length), 0);
	EXPECT_EQ(buffer[0], 0) << "an empty text is a terminating zero";
}

TEST_F(EditorExports, TheTimeAndTheSequenceFileAreValuesByName)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	// Set and read under the same lower-case name; the capitalised one below finds nothing and
	// gives 0.
	editor.StaticSetFloat(Handle(0x101), "time", 0.625f);
	EXPECT_FLOAT_EQ(editor.StaticGetFloat(Handle(0x101), "time"), 0.625f);
	EXPECT_EQ(editor.StaticGetFloat(Handle(0x101), "Time"), 0.0f) << "float names are case-sensitive";
	EXPECT_TRUE(HostInbox::times.empty()) << "a host's own time change is not sent back";

	// A file that is not there yet is made, holding a new sequence.
	const std::string file = FirstStartUp::Get().project + "/new-sequence.txt";
	// An earlier run may have left the file, and then it would be loaded instead of made.
	std::filesystem::remove(file);
	// The window first gets a sequence unlike a new one, so the check below can tell that naming a
	// missing file replaced it. This is also the single properties callback counted at the end.
	editor.StaticSetSequence(Handle(0x101), EditedSequence().c_str(), 0);
	editor.StaticSetString(Handle(0x101), "filename", file.c_str());
	clouds::Environment fresh(nullptr);
	fresh.New();
	// The two environments have different keyframe ids, so those lines are dropped from both
	// texts.
	EXPECT_TRUE(WithoutIds(Sequence(Handle(0x101))) == WithoutIds(editor::SequenceText(fresh))) << "a new sequence";
	EXPECT_TRUE(std::filesystem::exists(file));

	// An existing file is loaded; "filename_dont_load" only names it.
	const std::string edited = EditedSequence();
	{
		// The block closes the stream, so the whole text is in the file before the library reads
		// it.
		std::ofstream out(file, std::ios::binary);
		out << edited;
	}
	editor.StaticSetString(Handle(0x101), "filename_dont_load", file.c_str());
	EXPECT_TRUE(WithoutIds(Sequence(Handle(0x101))) == WithoutIds(editor::SequenceText(fresh))) << "unchanged";
	editor.StaticSetString(Handle(0x101), "filename", file.c_str());
	// Compared with the ids included: loading keeps those in the file.
	EXPECT_TRUE(Sequence(Handle(0x101)) == edited) << "the file's sequence";
	EXPECT_TRUE(HostInbox::properties.size() == 1u) << "loading a file fires no callback";
}

TEST_F(EditorExports, UnknownHandlesDoNothingAndNullArgumentsAreReported)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	const std::string before = Sequence(Handle(0x101));
	const HWND unknown = Handle(0xDEAD), open = Handle(0x101);
	// A marker text, checked after the loop: neither the unknown handle nor the null name may
	// write here.
	char buffer[8] = "keep";
	float nanMatrix[16];
	std::fill(std::begin(nanMatrix), std::end(nanMatrix), std::nanf(""));
	struct Case
	{
		const char *what;
		// Checks on a call's answer sit inside the call itself; the loop only checks the log.
		std::function<void()> call;
		const char *report;	 // null: nothing is reported
	};
	// The cases run in order on one open window and must all leave its sequence alone. To add one,
	// give a part of the expected log text, or null if the call must stay silent.
	const Case cases[] = {
		{"CloseUI unknown", [&] { editor.CloseUI(unknown); }, nullptr},
		{"HideUI unknown", [&] { editor.HideUI(unknown); }, nullptr},
		{"StaticGetFloat unknown", [&] { EXPECT_EQ(editor.StaticGetFloat(unknown, "time"), 0.0f); }, nullptr},
		{"StaticSetFloat unknown", [&] { editor.StaticSetFloat(unknown, "time", 0.5f); }, nullptr},
		{"StaticGetString unknown", [&] { EXPECT_EQ(editor.StaticGetString(unknown, "Sequence", buffer, 7), 0); }, nullptr},
		{"StaticSetSequence unknown", [&] { editor.StaticSetSequence(unknown, before.c_str(), 0); }, nullptr},
		{"StaticGetSequence unknown", [&] { EXPECT_EQ(editor.StaticGetSequence(unknown, [](int) { return static_cast<char *>(nullptr); }), nullptr); }, nullptr},
		{"unknown name", [&] { editor.StaticSetFloat(open, "no such value", 1.0f); }, nullptr},
		{"StaticSetFloat time NaN", [&] { editor.StaticSetFloat(open, "time", std::nanf("")); }, "the time nan is not a finite number"},
		{"StaticGetFloat null name", [&] { EXPECT_EQ(editor.StaticGetFloat(open, nullptr), 0.0f); }, "Null name sent to StaticGetFloat"},
		{"StaticSetFloat null name", [&] { editor.StaticSetFloat(open, nullptr, 1.0f); }, "Null name sent to StaticSetFloat"},
		{"StaticSetMatrix null matrix", [&] { editor.StaticSetMatrix(open, "ViewMatrix", nullptr); }, "Null matrix sent to StaticSetMatrix"},
		{"SetView null matrix", [&] { editor.SetView(0, nullptr, nullptr); }, "Null view matrix sent to SetView"},
		{"SetView NaN matrix", [&] { editor.SetView(0, nanMatrix, nullptr); }, "A view matrix that holds a value that is not a finite number"},
		{"StaticSetMatrix NaN matrix", [&] { editor.StaticSetMatrix(open, "ViewMatrix", nanMatrix); }, "not a finite number sent to StaticSetMatrix"},
		{"StaticGetString null name", [&] { EXPECT_EQ(editor.StaticGetString(open, nullptr, buffer, 7), 0); }, "Null name sent to StaticGetString"},
		{"StaticSetString null value", [&] { editor.StaticSetString(open, "filename", nullptr); }, "Null value sent to StaticSetString"},
		{"StaticSetUIString null name", [&] { editor.StaticSetUIString(open, nullptr, "x"); }, "Null name sent to StaticSetUIString"},
		{"StaticSetSequence null text", [&] { editor.StaticSetSequence(open, nullptr, 0); }, "Null text sent to StaticSetSequence"},
		{"StaticGetSequence null allocator", [&] { EXPECT_EQ(editor.StaticGetSequence(open, nullptr), nullptr); }, "Null allocator sent to StaticGetSequence"},
		{"StaticSetSequence empty text", [&] { editor.StaticSetSequence(open, "", 0); }, nullptr},
		{"allocator out of memory", [&] { EXPECT_EQ(editor.StaticGetSequence(open, [](int) { return static_cast<char *>(nullptr); }), nullptr); }, nullptr},
		{"PushStyleSheetPath null", [&] { editor.PushStyleSheetPath(nullptr); }, nullptr},
		{"EnableUILogging null", [&] { editor.EnableUILogging(nullptr); }, nullptr},
	};
	for (const Case &c : cases)
	{
		// Cleared for each case, so that a report from one cannot satisfy or spoil the next.
		HostLog::Clear();
		c.call();
		if (c.report)
			EXPECT_NE(HostLog::Text().find(c.report), std::string::npos) << c.what << ": " << HostLog::Text();
		else
			EXPECT_EQ(HostLog::Text(), "") << c.what;
	}
	// An unknown name, by contrast, writes an empty text into the buffer, so such a case would
	// need a buffer of its own.
	EXPECT_EQ(std::string(buffer), "keep");
	// This covers the empty text as well: it neither replaces the sequence nor, by the check
	// below, calls the host back.
	EXPECT_TRUE(Sequence(open) == before) << "the sequence is unchanged";
	EXPECT_TRUE(HostInbox::properties.empty());
}

TEST_F(EditorExports, AnExceptionInTheHostsCodeIsReportedAndGoesNoFurther)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	// The allocator is called from inside the library, which must catch the exception, log its
	// message and answer null.
	EXPECT_EQ(editor.StaticGetSequence(Handle(0x101), [](int) -> char * { throw std::runtime_error("host heap exhausted"); }),
			  nullptr);
	EXPECT_NE(HostLog::Text().find("Exception in GetSequence: host heap exhausted"), std::string::npos) << HostLog::Text();

	HostLog::Clear();
	// An int carries no message, so the report ends right after the function's name; the newline
	// in the text searched for below checks that.
	editor.SetOnPropertiesChangedCallback([](HWND, const char *) { throw 42; });
	editor.StaticSetSequence(Handle(0x101), EditedSequence().c_str(), 0);
	// Put back before anything is checked, because the library and its callbacks are shared with
	// the tests that follow.
	editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
	EXPECT_NE(HostLog::Text().find("Exception in StaticSetSequence\n"), std::string::npos) << HostLog::Text();
}

TEST_F(EditorExports, TheVersionIsWrittenToEachPointerGiven)
{
	struct Case
	{
		// Which of the three pointers are given; the others are sent as null.
		bool major, minor, build;
		int expect[3];
	};
	// -1 marks a number that was not written. Without a minor pointer only the major number
	// arrives, and without a major pointer nothing does, even where the other pointers are given.
	// A null build pointer holds nothing back.
	const Case cases[] = {
		{true, true, true, {4, 1, 3014}},
		{true, true, false, {4, 1, -1}},
		{true, false, true, {4, -1, -1}},
		{false, true, true, {-1, -1, -1}},
	};
	for (const Case &c : cases)
	{
		int v[3] = {-1, -1, -1};
		editor.GetVantoVersion(c.major ? &v[0] : nullptr, c.minor ? &v[1] : nullptr, c.build ? &v[2] : nullptr);
		EXPECT_EQ(v[0], c.expect[0]);
		EXPECT_EQ(v[1], c.expect[1]);
		EXPECT_EQ(v[2], c.expect[2]);
	}
	// Each of the two null cases is reported once per process.
	const std::string log = HostLog::Text();
	// The last two cases log one report each, the first two none. A call with such a null earlier
	// in the process would have used up its report, and this check would fail.
	const size_t first = log.find("Null sent to GetVantoVersion");
	ASSERT_NE(first, std::string::npos);
	const size_t second = log.find("Null sent to GetVantoVersion", first + 1);
	ASSERT_NE(second, std::string::npos);
	EXPECT_EQ(log.find("Null sent to GetVantoVersion", second + 1), std::string::npos);
	HostLog::Clear();
	// The same two nulls again, now silent.
	int major = 0;
	editor.GetVantoVersion(&major, nullptr, nullptr);
	editor.GetVantoVersion(nullptr, nullptr, nullptr);
	EXPECT_EQ(HostLog::Text(), "");
}

TEST_F(EditorExports, TheMainWindowIsDrawn)
{
	editor.OpenUI(Handle(0x101), nullptr, nullptr, nullptr, 0, "");
	PumpEvents(editor);
	// Exactly one, which relies on the start-up and every earlier test having closed their
	// windows.
	ASSERT_EQ(MainWindows().size(), 1u);
	SavePicture(MainWindows()[0], "editor-main-window.png");
}
