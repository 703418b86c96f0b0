// Undo, the clipboard, settings, style sheets and the language switch of an
// editor window opened by the stand-in host, offscreen.
#include "EditorWindowTest.h"

#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/PropertyEditors.h"
#include "editor/Palavex/QPresetsWidget.h"
#include "editor/Palavex/SkyTimelineWidget.h"
#include "editor/SequenceText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>

using namespace vanto;
using namespace vanto::test;
using palavex::SkyTimelineWidget;

namespace
{
	constexpr uintptr_t WindowId = 0x301;

	// The cases change the window through its own widgets or the library's calls, then compare the
	// text that Sequence() returns. window and timeline point into the window now open, so a case
	// that closes and reopens it has to look its widgets up again.
	class EditorSession : public EditorWindowTest<WindowId>
	{
	protected:
		// The library asks the lambda for a buffer of the size it needs and the caller owns the
		// result, so malloc here pairs with the free below. A null result becomes an empty string,
		// and free(nullptr) does nothing.
		std::string Sequence()
		{
			char *text = editor.StaticGetSequence(Handle(WindowId), [](int bytes) { return static_cast<char *>(std::malloc(size_t(bytes))); });
			std::string s = text ? text : "";
			std::free(text);
			return s;
		}

		// Sets the noon keyframe's haze through its editor, as a user typing a value would.
		void EditHaze(double value)
		{
			// The keyframe is selected first so that the panel edits that one. QDoubleSpinBox
			// signals only a value that differs from the one it holds, so calls in a row need
			// different values to count as edits.
			sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
			timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5))->uniqueId);
			auto *edit = window->findChild<palavex::KeyframeEditWidget *>("keyframeEditWidget");
			// An ASSERT in a helper returns from the helper only, and the test that called it runs
			// on with the failure recorded.
			ASSERT_NE(edit, nullptr);
			auto *haze = qobject_cast<QDoubleSpinBox *>(edit->Panel()->Control("haze"));
			ASSERT_NE(haze, nullptr);
			haze->setValue(value);
		}

		// Only the key's release is sent, and that alone has to trigger the undo. sendEvent
		// returns after the event was handled, so the sequence can be read straight afterwards.
		void PressCtrlZ(Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
		{
			QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, modifiers);
			QApplication::sendEvent(window, &release);
		}
	};
}

TEST_F(EditorSession, UndoRestoresEachEarlierSequenceExactly)
{
	// Three kinds of edit: a keyframe's property, a keyframe deleted on the
	// timeline, a storm's property (storms and the keyframes' ids are not in
	// the binary sequence).
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	// The storm goes straight into the keyframer, not through a widget, so the timeline has to be
	// refreshed by hand. This happens before the first state is recorded: the storm is part of
	// states[0] and no undo step stands for it.
	clouds->AddStorm(0.4f, 0.6f, {5.0f, -3.0f}, 12.5f);
	timeline->UpdateControlsFromData();
	const std::vector<std::function<void()>> edits = {
		[&]() { EditHaze(3.0); },
		[&]() {
			sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
			timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(2)->uniqueId);
			QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
			QApplication::sendEvent(timeline, &del);
		},
		[&]() {
			timeline->SelectStorm(0);
			auto *radius = qobject_cast<QDoubleSpinBox *>(Child<palavex::LightningWidget>("lightningWidget")->Panel()->Control("radiusKm"));
			ASSERT_NE(radius, nullptr);
			radius->setValue(30.0);
		},
	};
	// states[0] is the sequence before any edit and states[i + 1] the one after edits[i], so three
	// edits give four entries.
	std::vector<std::string> states{Sequence()};
	for (const auto &edit : edits)
	{
		edit();
		states.push_back(Sequence());
		// An edit that changed nothing would make two neighbouring states equal, and the undo
		// checks below could then pass without an undo having happened.
		ASSERT_NE(states.back(), states[states.size() - 2]);
	}
	// The edits reached the inbox too; emptying it here lets the count below cover the undos
	// alone.
	HostInbox::Clear();
	PressCtrlZ(Qt::ControlModifier | Qt::ShiftModifier);
	EXPECT_TRUE(Sequence() == states[3]) << "Ctrl+Shift+Z does nothing";
	// The window is at states[3], so the first undo has to give states[2] and the third states[0].
	for (int undo = 2; undo >= 0; undo--)
	{
		PressCtrlZ();
		// Compared inside EXPECT_TRUE, so a failure prints the short message and not two whole
		// sequences.
		EXPECT_TRUE(Sequence() == states[size_t(undo)]) << "after undoing back to state " << undo;
	}
	ASSERT_EQ(HostInbox::properties.size(), 3u) << "the host receives each restored sequence";
	EXPECT_TRUE(HostInbox::properties.back().text == states[0]);
	// A fourth press after three edits finds nothing left to undo: the sequence stays and the host
	// is not told again, so the count remains 3.
	PressCtrlZ();
	EXPECT_TRUE(Sequence() == states[0]) << "an empty stack changes nothing";
	EXPECT_EQ(HostInbox::properties.size(), 3u);

	// After an undo the timeline holds the environment's keyframers, each once.
	EXPECT_EQ(timeline->GetCloudKeyframers().size(), 2u);
}

TEST_F(EditorSession, TheUndoStackKeepsTheNewest30Snapshots)
{
	// This edit and the 30 below make 31 snapshots, each of the state before its edit. With 30
	// kept, the one from before this edit is dropped and the oldest left is afterFirst. Of the 31
	// undos, 30 restore a snapshot and the last finds the stack empty. A stack that kept 31 would
	// end at the opening sequence, one that kept 29 at a haze of 2.0.
	EditHaze(1.5);
	const std::string afterFirst = Sequence();
	for (int i = 0; i < 30; i++)
		EditHaze(2.0 + 0.1 * i);
	for (int i = 0; i < 31; i++)
		PressCtrlZ();
	EXPECT_TRUE(Sequence() == afterFirst) << "the oldest snapshot was dropped";
}

TEST_F(EditorSession, ACopiedSequencePastesBackUnchanged)
{
	const std::string copied = Sequence();
	// Emptied so that the comparison after the click can't be met by text that was on the
	// clipboard already.
	QApplication::clipboard()->clear();
	Child<QPushButton>("copySequence")->click();
	EXPECT_EQ(QApplication::clipboard()->text().toStdString(), copied);
	EditHaze(3.0);
	// The edit just made has told the host; clearing now means that anything found in the inbox
	// later came from the paste.
	HostInbox::Clear();
	Child<QPushButton>("pasteSequence")->click();
	EXPECT_TRUE(Sequence() == copied);
	EXPECT_TRUE(HostInbox::properties.empty()) << "a paste reaches the host with the next change";
}

TEST_F(EditorSession, SettingsWrittenByOneWindowAreReadByTheNext)
{
	auto *heading = Child<palavex::SkyEditWidget>("skyEditWidget")->findChild<QToolButton *>();
	ASSERT_NE(heading, nullptr);
	ASSERT_TRUE(heading->isChecked());
	heading->setChecked(false);
	editor.CloseUI(Handle(WindowId));
	EXPECT_TRUE(QFile::exists(SettingsFolder().path() + "/Vanto/OrvellePlugin.ini"));

	// This is a new window, so the old heading pointer is dead and has to be looked up again
	// before use.
	Open();
	heading = Child<palavex::SkyEditWidget>("skyEditWidget")->findChild<QToolButton *>();
	ASSERT_NE(heading, nullptr);
	EXPECT_FALSE(heading->isChecked()) << "the folded panel stays folded";
	// Unfolded again, so that this case doesn't leave a folded panel behind in the settings.
	heading->setChecked(true);
}

// Both folders hold a dark.qss with a different colour, so the sheet applied tells which folder
// was searched first. Pushing the first folder again must not change that order.
TEST_F(EditorSession, TheStyleSheetFromTheFolderPushedFirstIsApplied)
{
	QTemporaryDir a, b;
	auto write = [](const QString &path, const std::string &text) {
		std::ofstream out(path.toStdString(), std::ios::binary);
		out << text;
	};
	// The length is given because a std::string made from the bare literal would end at the zero
	// byte, and the second rule would never reach the file. The first rule takes 27 bytes, the
	// zero one, the second rule 23, and the literal's own terminator makes 52.
	write(a.path() + "/dark.qss", std::string("QWidget { color: #102030; }\0QWidget { color: red; }", 52));
	write(b.path() + "/dark.qss", "QWidget { color: #405060; }");
	editor.PushStyleSheetPath(a.path().toUtf8().constData());
	editor.PushStyleSheetPath(b.path().toUtf8().constData());
	editor.PushStyleSheetPath(a.path().toUtf8().constData());	// already there: no change
	editor.CloseUI(Handle(WindowId));
	// The style is asked for as "Dark" while the file is dark.qss, so the capital must not keep it
	// from being found.
	Open("Dark");
	EXPECT_EQ(qApp->styleSheet(), "QWidget { color: #102030; }") << "A's sheet up to its zero byte";
	editor.CloseUI(Handle(WindowId));
	// The sheet belongs to the application and outlives the window. Without this reset the first
	// folder's sheet would still be set, and the check for an empty one below would fail.
	qApp->setStyleSheet(QString());
	Open("NoSuchStyle");
	EXPECT_EQ(qApp->styleSheet(), "") << "a style no folder holds leaves the sheet as it was";
}

TEST_F(EditorSession, TheLanguageSwitchRetranslatesTheWindow)
{
	struct Case
	{
		const char *language, *copy, *tab, *cloudWidth, *picture;
		bool ownScript;	// every property label is in the language's own script
	};
	// The order matters, since one window goes through all the switches. "EN" comes right after
	// Korean and expects the Korean texts to stay, which shows that the language's name is matched
	// with its case.
	const Case cases[] = {
		{"ja", "シーケンスをコピーする", "プロパティ", "雲の幅", "editor-language-ja.png", true},
		{"fr", "Copier la séquence", "Propriétés", "Largeur des nuages", "editor-language-fr.png", false},
		{"ko", "시퀀스 복사", "속성", "구름 폭", "editor-language-ko.png", true},
		{"EN", "시퀀스 복사", "속성", "구름 폭", nullptr, true},	// not a language: nothing changes
		{"en", "Copy Sequence", "Properties", "Cloud width", "editor-language-en.png", false},
	};
	auto *tabs = Child<QTabWidget>("tabWidget");
	auto *layer = Child<palavex::CloudLayerEditWidget>("cloudLayerEditWidget");
	timeline->SelectRow(0);
	for (const Case &c : cases)
	{
		editor.StaticSetUIString(Handle(WindowId), "Language", c.language);
		PumpEvents(editor);
		EXPECT_EQ(Child<QPushButton>("copySequence")->text().toStdString(), c.copy) << c.language;
		EXPECT_EQ(tabs->tabText(0).toStdString(), c.tab) << c.language;
		// The label is found through its buddy, the control it stands for, so the lookup works
		// whatever the language. If no label has that buddy, width stays empty and the comparison
		// fails.
		std::string width;
		for (QLabel *label : layer->Panel()->findChildren<QLabel *>())
			if (label->buddy() == layer->Panel()->Control("CloudWidth"))
				width = label->text().toStdString();
		EXPECT_EQ(width, c.cloudWidth) << c.language;
		if (c.ownScript)
			for (auto *panel : window->findChildren<palavex::PropertyPanel *>())
				for (QLabel *label : panel->findChildren<QLabel *>())
				{
					// One character above 0x7f is enough. French can't be checked this way, as a
					// correct text such as "Largeur des nuages" is plain ASCII.
					const QString text = label->text();
					EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() > 0x7f; }))
						<< c.language << ": \"" << text.toStdString() << "\" is untranslated";
				}
		if (c.picture)
			SavePicture(window, c.picture);
	}
}

// A host may close its window from inside the callback that tells it of a
// change: the window's own code that fired the callback is still running then.
TEST_F(EditorSession, AHostClosesItsWindowFromInsideItsCallbacks)
{
	// The library takes plain function pointers, and a lambda converts to one only if it captures
	// nothing, so what the callbacks share with the test has to be static.
	static int calls;
	static bool reopen;
	static void (*closeWindow)(HWND) = [](HWND hwnd) {
		calls++;
		EditorLibrary &library = EditorLibrary::Get();
		library.CloseUI(hwnd);
		EXPECT_EQ(library.StaticGetSequence(hwnd, [](int bytes) { return static_cast<char *>(std::malloc(size_t(bytes))); }), nullptr)
			<< "the handle is refused at once";
		// Opens a new window on the same handle while the closed one has yet to be deleted, so the
		// handle must already lead to the new window.
		if (reopen)
			library.OpenUI(hwnd, nullptr, nullptr, nullptr, 0, "");
	};
	struct Case
	{
		const char *name;
		std::function<void()> fire;
		bool reopen;
		bool hostEnvironment = false;	// freed by the host once CloseUI has returned
	};
	// The lambdas reach window and timeline through the fixture at the time they run. They act on
	// the window each case opened only because the loop sets both again after every reopening.
	const Case cases[] = {
		{"a keyframe's edit", [&] { EditHaze(3.0); }, false},
		{"keyframes deleted on the timeline",
		 [&] {
			 sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
			 timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(2)->uniqueId);
			 QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
			 QApplication::sendEvent(timeline, &del);
		 },
		 false},
		{"an undo", [&] { PressCtrlZ(); }, false},
		{"the time's marker dragged",
		 [&] {
			 const QPoint to(timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.75f).x(), timeline->MarkerHandle().y());
			 Drag(timeline, timeline->MarkerHandle(), to);
		 },
		 false},
		{"an undo, reopened", [&] { PressCtrlZ(); }, true},
		{"an undo in a window on the host's Environment", [&] { PressCtrlZ(); }, false, true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Declared outside the if so that it lives until the explicit reset after fire(), and not
		// only until the window is open.
		std::unique_ptr<clouds::Environment> hostEnvironment;
		if (c.hostEnvironment)
		{
			editor.CloseUI(Handle(WindowId));
			hostEnvironment = std::make_unique<clouds::Environment>(nullptr);
			editor.OpenUI(Handle(WindowId), nullptr, nullptr, hostEnvironment.get(), 0, "");
			ASSERT_EQ(MainWindows().size(), 1u);
			window = MainWindows()[0];
			timeline = window->findChild<palavex::SkyTimelineWidget *>("skyTimelineWidget");
			ASSERT_NE(timeline, nullptr);
		}
		// Done while the inbox's callbacks are still set, so this edit doesn't close the window.
		// Its 2.0 also differs from the 3.0 of the first case, which therefore counts as a change.
		EditHaze(2.0);	// something to undo
		editor.SetOnPropertiesChangedCallback([](HWND hwnd, const char *) { closeWindow(hwnd); });
		editor.SetOnTimeChangedCallback([](HWND hwnd, float) { closeWindow(hwnd); });
		calls = 0;
		reopen = c.reopen;
		c.fire();
		editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
		editor.SetOnTimeChangedCallback(HostInbox::OnTime);
		EXPECT_EQ(calls, 1) << "nothing more reaches the host from the closed window";
		// The Environment goes before the events are pumped, while the closed window may still
		// await deletion. Deleting that window must therefore not touch the Environment.
		hostEnvironment.reset();
		PumpEvents(editor);
		EXPECT_EQ(MainWindows().size(), c.reopen ? 1u : 0u) << "the closed window is deleted";
		if (!c.reopen)
			Open();
		else
			window = MainWindows()[0];
		ASSERT_TRUE(window->isVisible());
		timeline = window->findChild<palavex::SkyTimelineWidget *>("skyTimelineWidget");
		ASSERT_NE(timeline, nullptr);
	}
}

// Hosts do more than close the window from inside its callbacks: they push
// the sequence back, set the time, call UpdateUI, hide the window, open
// another. Each of these, done from the callback of each kind of change,
// must leave the window's own code that fired it reading nothing that the
// call replaced or freed; what the host heard last must be the sequence.
TEST_F(EditorSession, AHostCallsTheEditorBackFromInsideItsCallbacks)
{
	constexpr uintptr_t SecondId = 0x302;
	struct Host
	{
		int heard = 0, depth = 0;
		std::string last, earlier, earlierFile, presets;
		void (*act)(HWND) = nullptr;
		std::unique_ptr<clouds::Environment> environment;	// the window's
	};
	static Host host;
	// Every call is counted, but only the outermost one acts, so a push that tells the host again
	// from inside doesn't recurse. The time's callback passes null, which leaves host.last at the
	// sequence heard before.
	static auto hear = [](HWND hwnd, const char *text) {
		host.heard++;
		if (text)
			host.last = text;
		if (host.depth > 0)
			return;
		host.depth++;
		host.act(hwnd);
		host.depth--;
	};
	EditorLibrary &library = editor;
	struct Action
	{
		const char *name;
		void (*act)(HWND);
		bool tellsSequence = false;	 // the host hears the sequence it set
		bool closes = false;
	};
	const Action actions[] = {
		{"pushes the sequence back",
		 [](HWND hwnd) {
			 // Copied first, because the push may call hear() again, which assigns host.last and
			 // could free the very text being read.
			 const std::string text = host.last;
			 EditorLibrary::Get().StaticSetSequence(hwnd, text.c_str(), 0);
		 },
		 true},
		{"pushes the earlier sequence", [](HWND hwnd) { EditorLibrary::Get().StaticSetSequence(hwnd, host.earlier.c_str(), 0); }, true},
		{"loads the earlier sequence's file",
		 [](HWND hwnd) { EditorLibrary::Get().StaticSetString(hwnd, "filename", host.earlierFile.c_str()); }},
		{"sets the time", [](HWND hwnd) { EditorLibrary::Get().StaticSetFloat(hwnd, "time", 0.3f); }},
		{"runs UpdateUI", [](HWND) { EditorLibrary::Get().UpdateUI(); }},
		{"hides the window", [](HWND hwnd) { EditorLibrary::Get().HideUI(hwnd); }},
		{"opens a second window", [](HWND) { EditorLibrary::Get().OpenUI(Handle(SecondId), nullptr, nullptr, nullptr, 0, ""); }},
		{"sets the presets folder", [](HWND hwnd) { EditorLibrary::Get().StaticSetUIString(hwnd, "PresetsPath", host.presets.c_str()); }},
		{"switches the language there and back",
		 [](HWND hwnd) {
			 EditorLibrary::Get().StaticSetUIString(hwnd, "Language", "fr");
			 EditorLibrary::Get().StaticSetUIString(hwnd, "Language", "en");
		 }},
		{"closes the window and frees its Environment",
		 [](HWND hwnd) {
			 EditorLibrary::Get().CloseUI(hwnd);
			 // Freed while the code that fired the callback is still on the stack, so after the
			 // callback returns that code must not read the keyframers or anything else in the
			 // Environment.
			 host.environment.reset();
		 },
		 false, true},
	};
	auto selectSky = [&](int index) {
		sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
		timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(index)->uniqueId);
		// The time is returned so that the drag can start exactly on the keyframe.
		return sky->GetKeyframe(index)->time;
	};
	struct Trigger
	{
		const char *name;
		std::function<void()> fire;
	};
	const Trigger triggers[] = {
		{"a keyframe's edit", [&] { EditHaze(3.0); }},
		{"keyframes deleted on the timeline",
		 [&] {
			 selectSky(2);
			 QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
			 QApplication::sendEvent(timeline, &del);
		 }},
		{"a keyframe dragged on the timeline",
		 [&] {
			 const float time = selectSky(2);
			 Drag(timeline, timeline->PositionOf(SkyTimelineWidget::SkyRow, time), timeline->PositionOf(SkyTimelineWidget::SkyRow, time + 0.05f));
		 }},
		{"a keyframe added on the timeline",
		 [&] {
			 QMouseEvent twice(QEvent::MouseButtonDblClick, timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.3f), Qt::LeftButton,
							   Qt::LeftButton, Qt::NoModifier);
			 QApplication::sendEvent(timeline, &twice);
		 }},
		{"a storm added on the timeline", [&] { timeline->actions().at(2)->trigger(); }},
		{"an undo", [&] { PressCtrlZ(); }},
		{"the time's marker dragged",
		 [&] {
			 const QPoint to(timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.75f).x(), timeline->MarkerHandle().y());
			 Drag(timeline, timeline->MarkerHandle(), to);
		 }},
		{"a preset applied", [&] { Child<palavex::QPresetsWidget>("presetsWidget")->ApplyPreset("Overcast"); }},
	};
	QTemporaryDir folder;
	host.earlierFile = (folder.path() + "/earlier.txt").toStdString();
	host.presets = folder.path().toStdString();
	// The window is opened afresh only after a case closed it; the others
	// start from the sequence it opened with.
	library.CloseUI(Handle(WindowId));
	std::string opened;
	// Eight triggers by ten actions make 80 cases, each starting from the opened sequence plus one
	// edit.
	for (const Trigger &trigger : triggers)
		for (const Action &action : actions)
		{
			SCOPED_TRACE(std::string(trigger.name) + " when the host " + action.name);
			// A second window left by the case before would make MainWindows() non-empty, and the
			// window under test would not be opened again after a case that closed it.
			library.CloseUI(Handle(SecondId));
			if (MainWindows().empty())
			{
				host.environment = std::make_unique<clouds::Environment>(nullptr);
				library.OpenUI(Handle(WindowId), nullptr, nullptr, host.environment.get(), 0, "");
				ASSERT_EQ(MainWindows().size(), 1u);
				window = MainWindows()[0];
				window->resize(1280, 800);
				PumpEvents(editor, 0);
				timeline = window->findChild<SkyTimelineWidget *>("skyTimelineWidget");
				ASSERT_NE(timeline, nullptr);
				// Read again for each new window, since a new Environment's keyframes have ids of
				// their own and an older text would bring back other ids.
				opened = Sequence();
			}
			else
			{
				library.OpenUI(Handle(WindowId), nullptr, nullptr, nullptr, 0, "");	// shows it again
				library.StaticSetSequence(Handle(WindowId), opened.c_str(), 0);
				PumpEvents(editor, 0);
			}
			EditHaze(2.0);	// something to undo
			host.earlier = Sequence();
			// The stream is a temporary, closed at the end of this statement, so the file is
			// complete before a callback loads it.
			std::ofstream(host.earlierFile, std::ios::binary) << host.earlier;
			host.heard = 0;
			// A drag of the marker tells the time and gives no text. With this start value, the
			// action that pushes the sequence back still has one to push.
			host.last = host.earlier;
			host.act = action.act;
			library.SetOnPropertiesChangedCallback([](HWND hwnd, const char *text) { hear(hwnd, text); });
			library.SetOnTimeChangedCallback([](HWND hwnd, float) { hear(hwnd, nullptr); });
			trigger.fire();
			library.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
			library.SetOnTimeChangedCallback(HostInbox::OnTime);
			EXPECT_GE(host.heard, 1) << "the host heard of the change";
			PumpEvents(editor, 0);
			if (action.closes)
			{
				EXPECT_EQ(host.heard, 1) << "nothing more reaches the host from the closed window";
				EXPECT_TRUE(MainWindows().empty()) << "the closed window is deleted";
			}
			else if (action.tellsSequence)
			{
				EXPECT_TRUE(Sequence() == host.last) << "what the host heard last is the window's sequence";
			}
		}
	// Both windows are closed before the Environment they may use is freed; Open() then gives the
	// fixture a window of its own again.
	library.CloseUI(Handle(WindowId));
	library.CloseUI(Handle(SecondId));
	host.environment.reset();
	Open();
}

// A window closed from inside nested callbacks (a sequence pushed from the
// time's callback tells of itself from inside it) waits for the outermost to
// return, even while the host runs a modal dialog in it, without anything
// posting itself again and again meanwhile; then it is deleted once.
TEST_F(EditorSession, AWindowClosedInsideNestedCallbacksIsDeletedOnceAfterTheOutermost)
{
	struct Watch : QObject
	{
		int posts = 0;	// calls queued to the application
		bool eventFilter(QObject *watched, QEvent *event) override
		{
			// Calls queued to an object arrive as MetaCall events. The filter sees them when they
			// are delivered, not when they are posted.
			if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
				posts++;
			// False lets the event go on to the application, so calls are counted but not
			// swallowed.
			return false;
		}
	};
	static Watch watch;
	static QPointer<QWidget> closed;
	static int postsInDialog;
	static bool aliveInside;
	static int deletions;
	static std::string sequence;
	// Statics keep their values when the test is repeated in one process, so the count starts
	// again here.
	deletions = 0;
	// QPointer turns null when the window is destroyed, so it can be asked later whether the
	// window still exists without touching freed memory.
	closed = window;
	sequence = Sequence();
	QObject::connect(window, &QObject::destroyed, []() { deletions++; });
	editor.SetOnPropertiesChangedCallback([](HWND hwnd, const char *) { EditorLibrary::Get().CloseUI(hwnd); });
	editor.SetOnTimeChangedCallback([](HWND hwnd, float) {
		EditorLibrary &library = EditorLibrary::Get();
		// The push fires the properties callback, which closes the window. Control then comes back
		// here, still inside the time's callback, with the window closed but not deleted.
		library.StaticSetSequence(hwnd, sequence.c_str(), 0);	// closes it in the nested callback
		library.UpdateUI();
		QDialog dialog;
		// exec() runs an event loop of its own, in which a deletion posted too early would be
		// carried out. The timer ends it after 30 ms, and the counter is reset just before so that
		// it covers the dialog alone.
		QTimer::singleShot(30, &dialog, &QDialog::accept);
		watch.posts = 0;
		dialog.exec();
		postsInDialog = watch.posts;
		aliveInside = !closed.isNull();
	});
	QCoreApplication::instance()->installEventFilter(&watch);
	// Returns only after the callback and its dialog have ended; the checks below rely on that.
	timeline->SetTime(0.3f);
	editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
	editor.SetOnTimeChangedCallback(HostInbox::OnTime);
	EXPECT_TRUE(aliveInside) << "not deleted inside the outermost callback";
	EXPECT_EQ(postsInDialog, 0) << "nothing re-posts itself while the host's dialog runs";
	EXPECT_FALSE(closed.isNull()) << "the window's own code is still running";
	// A deletion queued before this reset is still counted, because the filter counts it on
	// delivery, inside PumpEvents.
	watch.posts = 0;
	PumpEvents(editor);
	QCoreApplication::instance()->removeEventFilter(&watch);
	EXPECT_TRUE(closed.isNull());
	EXPECT_EQ(deletions, 1);
	EXPECT_EQ(watch.posts, 1) << "one deletion posted";
	Open();
}

// A host that mirrors the editor's sequence pushes what it hears straight
// back from inside the callback, with no guard of its own: the editor
// recursed until the stack ran out. A change the host makes in there is told
// once the callback has returned, and only when the push changed the sequence.
TEST_F(EditorSession, AHostThatPushesTheSequenceBackUnguardedIsToldEachChangeOnce)
{
	struct Host
	{
		int heard = 0, depth = 0, deepest = 0;
		std::string last, earlier, other;
		std::string (*reply)(const std::string &heard) = nullptr;
	};
	static Host host;
	struct Case
	{
		const char *name;
		std::string (*reply)(const std::string &heard);
		int heard;		// times the host is told of the one edit
		double haze;	// the noon keyframe's then; NaN: either
	};
	// In each case the edit to 4.0 is told first. Pushing that back changes nothing, so one call.
	// Pushing the earlier sequence changes it, which is told, and the second identical push
	// changes nothing, so two calls and a haze of 1.0. Swapping between two sequences never
	// settles: telling stops after eight calls, and NaN marks that either may be left.
	const Case cases[] = {
		{"pushes back what it heard", [](const std::string &heard) { return heard; }, 1, 4.0},
		{"pushes an earlier sequence", [](const std::string &) { return host.earlier; }, 2, 1.0},
		{"pushes another sequence each time", [](const std::string &heard) { return heard == host.earlier ? host.other : host.earlier; }, 8,
		 std::nan("")},
	};
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		host = Host{};
		// Makes the two replies, other with a haze of 2.0 and earlier with 1.0. Both differ from
		// the edit to 4.0 below, and both are made before the callback is set, so the host doesn't
		// count them.
		EditHaze(2.0);
		host.other = Sequence();
		EditHaze(1.0);
		host.earlier = Sequence();
		host.reply = c.reply;
		HostLog::Clear();
		editor.SetOnPropertiesChangedCallback([](HWND hwnd, const char *text) {
			host.heard++;
			// The depth is raised before it is compared, so a single callback gives 1 and one
			// running inside another would give 2.
			host.deepest = std::max(host.deepest, ++host.depth);
			host.last = text;
			const std::string reply = host.reply(host.last);
			EditorLibrary::Get().StaticSetSequence(hwnd, reply.c_str(), 0);
			host.depth--;
		});
		EditHaze(4.0);
		editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
		EXPECT_EQ(host.heard, c.heard);
		EXPECT_EQ(host.deepest, 1) << "no callback runs inside another";
		const bool bounded = std::isnan(c.haze);
		// Checked both ways: the log must say that a change was not told in the endless case, and
		// must not say so in the two that settle.
		EXPECT_EQ(HostLog::Text().find("not told") != std::string::npos, bounded) << HostLog::Text();
		// Here the last change was left untold, so what the host heard last need not be the
		// window's sequence.
		if (bounded)
			continue;
		EXPECT_TRUE(Sequence() == host.last) << "the host heard the window's sequence last";
		// The keyframe is looked up again by its time, since the pushes may have replaced the one
		// that was edited.
		EXPECT_FLOAT_EQ(sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5))->GetFloat("haze"), float(c.haze));
	}
}

// A sequence given in from outside the panels replaces what they show: they
// went on showing the old sequence's values, and the properties of a
// keyframe that the new sequence does not hold.
TEST_F(EditorSession, ASequenceGivenInIsShownAtOnce)
{
	EditHaze(3.0);
	const std::string three = Sequence();
	// This widget and its haze control are looked up once and used in all the cases, so a sequence
	// given in has to update them in place.
	auto *keyframes = Child<palavex::KeyframeEditWidget>("keyframeEditWidget");
	auto *haze = qobject_cast<QDoubleSpinBox *>(keyframes->Panel()->Control("haze"));
	ASSERT_NE(haze, nullptr);
	const clouds::Environment fresh(nullptr);	// keyframes of ids of its own
	QTemporaryDir folder;
	const std::string file = (folder.path() + "/three.txt").toStdString();
	struct Case
	{
		const char *name;
		std::function<void()> give;
		bool sameKeyframes;
	};
	// The case with other keyframes comes last, because it replaces those that three describes and
	// leaves none selected.
	const Case cases[] = {
		{"from the host", [&] { editor.StaticSetSequence(Handle(WindowId), three.c_str(), 0); }, true},
		{"as the sequence string", [&] { editor.StaticSetUIString(Handle(WindowId), "Sequence", three.c_str()); }, true},
		{"from the clipboard",
		 [&] {
			 QApplication::clipboard()->setText(QString::fromStdString(three));
			 Child<QPushButton>("pasteSequence")->click();
		 },
		 true},
		{"from a file",
		 [&] {
			 std::ofstream(file, std::ios::binary) << three;
			 editor.StaticSetString(Handle(WindowId), "filename", file.c_str());
		 },
		 true},
		{"of other keyframes from the host",
		 [&] { editor.StaticSetSequence(Handle(WindowId), editor::SequenceText(fresh).c_str(), 0); }, false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Selects the noon keyframe and moves its haze away from 3.0, so a 3.0 shown afterwards
		// can only come from the sequence given in.
		EditHaze(5.0);
		// Known to be visible beforehand, so if the panel is hidden afterwards, the new sequence
		// caused it.
		ASSERT_TRUE(keyframes->isVisible());
		c.give();
		PumpEvents(editor);
		EXPECT_EQ(keyframes->isVisible(), c.sameKeyframes) << "the selected keyframe's properties show while it is there";
		if (c.sameKeyframes)
		{
			EXPECT_DOUBLE_EQ(haze->value(), 3.0);
		}
		// The timeline's selection has to agree with the panel: kept when the keyframe is in the
		// new sequence, dropped when it is not.
		EXPECT_EQ(timeline->AnySkyKeyframesSelected(), c.sameKeyframes);
	}
}
