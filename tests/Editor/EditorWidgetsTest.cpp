// The editor window's widgets driven as a user would, offscreen, through a
// window opened by the stand-in host.
#include "EditorWindowTest.h"

#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Clouds/Storm.h"
#include "Sky/PropertyTable.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/FloatSpinBox.h"
#include "editor/Palavex/KeyframeMapWidget.h"
#include "editor/Palavex/PropertyEditors.h"
#include "editor/Palavex/QPresetsWidget.h"
#include "editor/Palavex/SkyTimelineWidget.h"
#include "support/StreamCapture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace vanto;
using namespace vanto::test;
using palavex::SkyTimelineWidget;

namespace
{
	constexpr uintptr_t WidgetsWindowId = 0x201;

	class EditorWidgets : public EditorWindowTest<WidgetsWindowId>
	{
	};
}

TEST_F(EditorWidgets, DraggingAKeyframeMovesItAndSendsTheSequenceOnce)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	const int index = sky->GetKeyframeIndexAtTime(0.25);
	ASSERT_GE(index, 0);
	sky::BaseKeyframe *keyframe = sky->GetKeyframe(index);
	ASSERT_NEAR(keyframe->time, 0.25f, 1e-6f);
	const int uid = keyframe->uniqueId;

	Drag(timeline, timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.25f), timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.3f));
	keyframe = sky->GetKeyframeByUniqueId(uid);
	ASSERT_NE(keyframe, nullptr);
	EXPECT_NEAR(keyframe->time, 0.3f, 0.002f);
	EXPECT_TRUE(timeline->AnySkyKeyframesSelected());
	ASSERT_EQ(HostInbox::properties.size(), 1u) << "one drag, one sequence to the host";
	EXPECT_EQ(HostInbox::properties[0].hwnd, Handle(WidgetsWindowId));
	char buffer[64];
	snprintf(buffer, sizeof(buffer), "\"uid\": \"%d\"", uid);
	EXPECT_NE(HostInbox::properties[0].text.find(buffer), std::string::npos);

	// Keyframes stay in time order after a drag past a neighbour.
	Drag(timeline, timeline->PositionOf(SkyTimelineWidget::SkyRow, keyframe->time), timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.45f));
	for (int i = 1; i < sky->GetNumKeyframes(); i++)
		EXPECT_LE(sky->GetKeyframe(i - 1)->time, sky->GetKeyframe(i)->time);
	EXPECT_EQ(HostInbox::properties.size(), 2u);
}

TEST_F(EditorWidgets, TheTimelineSelectsAddsDeletesAndMovesTheTime)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	const int before = sky->GetNumKeyframes();

	// A box over the morning selects the keyframes inside it and no others.
	const QPoint from = timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.2f) - QPoint(0, 8);
	const QPoint to = timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.4f) + QPoint(0, 8);
	Drag(timeline, from, to);
	EXPECT_EQ(timeline->SelectedSkyKeyframes().size(), 2u) << "0.25 and 0.375";
	// Shift-click adds one more.
	Click(timeline, timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.5f), Qt::ShiftModifier);
	EXPECT_EQ(timeline->SelectedSkyKeyframes().size(), 3u);
	EXPECT_TRUE(HostInbox::properties.empty()) << "selecting changes nothing";

	// Delete removes the selection.
	QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
	QApplication::sendEvent(timeline, &del);
	EXPECT_EQ(sky->GetNumKeyframes(), before - 3);
	EXPECT_FALSE(timeline->AnySkyKeyframesSelected());
	EXPECT_EQ(HostInbox::properties.size(), 1u);

	// A double-click on the clouds row adds a cloud keyframe there, selected.
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	const int cloudsBefore = clouds->GetNumKeyframes();
	QMouseEvent twice(QEvent::MouseButtonDblClick, timeline->PositionOf(0, 0.6f), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(timeline, &twice);
	EXPECT_EQ(clouds->GetNumKeyframes(), cloudsBefore + 1);
	ASSERT_EQ(timeline->SelectedCloudKeyframes().size(), 1u);
	EXPECT_NEAR(timeline->SelectedCloudKeyframes()[0]->time, 0.6f, 0.002f);
	EXPECT_TRUE(Child<QWidget>("cloudKeyframeEditWidget")->isVisible());

	// The marker's handle drags the time; the host hears of each change.
	Drag(timeline, timeline->MarkerHandle(), timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.75f) + QPoint(0, timeline->MarkerHandle().y() - timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.75f).y()));
	EXPECT_NEAR(sky->GetTime(), 0.75f, 0.002f);
	ASSERT_FALSE(HostInbox::times.empty());
	EXPECT_NEAR(HostInbox::times.back().time, sky->GetTime(), 1e-6f);
	EXPECT_NEAR(editor.StaticGetFloat(Handle(WidgetsWindowId), "time"), sky->GetTime(), 1e-6f);
}

TEST_F(EditorWidgets, EditingAKeyframesPropertyChangesItBetweenTheTwoSignals)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	sky::BaseKeyframe *noon = sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5));
	sky::BaseKeyframe *morning = sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.25));
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, noon->uniqueId);
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, morning->uniqueId, true);
	auto *edit = Child<palavex::KeyframeEditWidget>("keyframeEditWidget");
	ASSERT_TRUE(edit->isVisible());
	EXPECT_FALSE(Child<QWidget>("skyEditWidget")->isVisible());

	std::vector<std::string> order;
	QObject::connect(edit, &palavex::PropertyEditWidget::storeForUndo, [&]() {
		order.push_back("storeForUndo " + std::to_string(static_cast<sky::SkyKeyframe *>(noon)->Haze));
	});
	QObject::connect(edit, &palavex::PropertyEditWidget::propertiesChanged, [&]() {
		order.push_back("propertiesChanged " + std::to_string(static_cast<sky::SkyKeyframe *>(noon)->Haze));
	});
	auto *haze = qobject_cast<QDoubleSpinBox *>(edit->Panel()->Control("haze"));
	ASSERT_NE(haze, nullptr);
	haze->setValue(2.5);
	EXPECT_EQ(order, (std::vector<std::string>{"storeForUndo 1.000000", "propertiesChanged 2.500000"}));
	EXPECT_FLOAT_EQ(static_cast<sky::SkyKeyframe *>(morning)->Haze, 2.5f) << "every selected keyframe takes the value";
	ASSERT_EQ(HostInbox::properties.size(), 1u);
	EXPECT_NE(HostInbox::properties[0].text.find("\"Haze\": \"             2.5\""), std::string::npos);
}

TEST_F(EditorWidgets, SelectingAStormShowsItsProperties)
{
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	clouds::Storm *storm = clouds->AddStorm(0.4f, 0.6f, {5.0f, -3.0f}, 12.5f);
	ASSERT_NE(storm, nullptr);
	timeline->UpdateControlsFromData();
	auto *lightning = Child<palavex::LightningWidget>("lightningWidget");
	EXPECT_FALSE(lightning->isVisible());

	Click(timeline, timeline->PositionOf(int(timeline->GetCloudKeyframers().size()), 0.5f));
	EXPECT_EQ(timeline->GetSelectedStorm(), clouds->GetNumStorms() - 1);
	EXPECT_TRUE(lightning->isVisible());
	auto *radius = qobject_cast<QDoubleSpinBox *>(lightning->Panel()->Control("radiusKm"));
	ASSERT_NE(radius, nullptr);
	EXPECT_DOUBLE_EQ(radius->value(), 12.5);
	radius->setValue(20.0);
	EXPECT_FLOAT_EQ(storm->radiusKm, 20.0f);
	EXPECT_EQ(HostInbox::properties.size(), 1u) << "a storm's edit reaches the host";
}

TEST_F(EditorWidgets, TheMapFollowsTheHostsViewMatrix)
{
	auto *map = Child<palavex::KeyframeMapWidget>("keyframeMapWidget");
	// A camera at 2 km east and 3 km north, turned to face east: row-major,
	// translation in elements 12 to 14, looking down its -z axis.
	const float view[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
	float withTranslation[16];
	std::copy(view, view + 16, withTranslation);
	const float camera[3] = {2000.0f, 3000.0f, 500.0f};
	for (int i = 0; i < 3; i++)
		withTranslation[12 + i] = -(camera[0] * view[0 * 4 + i] + camera[1] * view[1 * 4 + i] + camera[2] * view[2 * 4 + i]);
	editor.StaticSetMatrix(Handle(WidgetsWindowId), "ViewMatrix", withTranslation);
	EXPECT_NEAR(map->CameraKm().x(), 2.0, 1e-4);
	EXPECT_NEAR(map->CameraKm().y(), 3.0, 1e-4);
	EXPECT_NEAR(map->ViewDirection().x(), 1.0, 1e-6);
	EXPECT_NEAR(map->ViewDirection().y(), 0.0, 1e-6);

	editor.SetView(0, view, nullptr);
	EXPECT_NEAR(map->CameraKm().x(), 0.0, 1e-6) << "SetView reaches every window's map";
}

// Every connection the window is specified to make exists once it is open
// (disconnecting succeeds only for a connection that was made).
TEST_F(EditorWidgets, EveryNamedConnectionIsMade)
{
	struct Connection
	{
		const char *sender, *signal, *receiver, *slot;
	};
	const Connection connections[] = {
		{"colourTableTimer", SIGNAL(timeout()), "MainWindow", SLOT(checkIfColourTableReady())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "presetsWidget", SLOT(UpdateControlsFromData())},
		{"presetsWidget", SIGNAL(presetApplied()), "MainWindow", SLOT(propertiesChanged())},
		{"presetsWidget", SIGNAL(presetApplied()), "skyTimelineWidget", SIGNAL(selectionChanged())},
		{"skyTimelineWidget", SIGNAL(timeChanged()), "MainWindow", SLOT(timeChanged())},
		{"skyTimelineWidget", SIGNAL(propertiesChanged()), "MainWindow", SLOT(propertiesChanged())},
		{"skyTimelineWidget", SIGNAL(propertiesChanged()), "keyframeEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(propertiesChanged()), "cloudKeyframeEditWidget", SLOT(UpdateControlsFromData())},
		{"keyframeMapWidget", SIGNAL(propertiesChanged()), "MainWindow", SLOT(propertiesChanged())},
		{"skyEditWidget", SIGNAL(propertiesChanged()), "MainWindow", SLOT(propertiesChanged())},
		{"cloudLayerEditWidget", SIGNAL(updateCloudKeyframeControls()), "cloudKeyframeEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "cloudLayerEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "skyEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "keyframeEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "cloudKeyframeEditWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "lightningWidget", SLOT(UpdateControlsFromData())},
		{"skyTimelineWidget", SIGNAL(generateColours(unsigned)), "MainWindow", SLOT(generateColours(unsigned))},
		{"skyEditWidget", SIGNAL(storeForUndo()), "MainWindow", SLOT(storeForUndo())},
		{"skyTimelineWidget", SIGNAL(storeForUndo()), "MainWindow", SLOT(storeForUndo())},
		{"cloudLayerEditWidget", SIGNAL(storeForUndo()), "MainWindow", SLOT(storeForUndo())},
		{"cloudKeyframeEditWidget", SIGNAL(storeForUndo()), "MainWindow", SLOT(storeForUndo())},
		{"keyframeEditWidget", SIGNAL(storeForUndo()), "MainWindow", SLOT(storeForUndo())},
		{"keyframeEditWidget", SIGNAL(propertiesChanged()), "MainWindow", SLOT(propertiesChanged())},
		{"MainWindow", SIGNAL(setCameraViewMatrix(const float *)), "keyframeMapWidget", SLOT(setCameraViewMatrix(const float *))},
		// By name, from the form.
		{"copySequence", SIGNAL(clicked()), "MainWindow", SLOT(on_copySequence_clicked())},
		{"pasteSequence", SIGNAL(clicked()), "MainWindow", SLOT(on_pasteSequence_clicked())},
		{"showPresets", SIGNAL(toggled(bool)), "MainWindow", SLOT(on_showPresets_toggled(bool))},
		{"skyTimelineWidget", SIGNAL(selectionChanged()), "MainWindow", SLOT(on_skyTimelineWidget_selectionChanged())},
	};
	auto find = [&](const char *name) -> QObject * {
		if (QString(name) == "MainWindow")
			return window;
		if (QString(name) == "colourTableTimer")
			return window->property("colourTableTimer").value<QObject *>();
		return window->findChild<QObject *>(name);
	};
	for (const Connection &c : connections)
	{
		QObject *sender = find(c.sender), *receiver = find(c.receiver);
		ASSERT_TRUE(sender && receiver) << c.sender << " " << c.receiver;
		EXPECT_TRUE(QObject::disconnect(sender, c.signal, receiver, c.slot)) << c.sender << c.signal << " -> " << c.receiver << c.slot;
	}
	EXPECT_EQ(HostLog::Text().find("Failed to connect"), std::string::npos);
	auto *timer = qobject_cast<QTimer *>(find("colourTableTimer"));
	ASSERT_NE(timer, nullptr);
	EXPECT_FALSE(timer->isActive()) << "the colour-table timer is never started";
}

TEST_F(EditorWidgets, TheWindowAndEachWidgetAreDrawn)
{
	timeline->SetTime(0.3f);
	timeline->SelectRow(SkyTimelineWidget::SkyRow);
	PumpEvents(editor);
	SavePicture(window, "editor-main-window-1280x800.png");
	SavePicture(timeline, "editor-timeline.png");
	const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -40000, 0, 25000, 1};
	editor.SetView(0, view, nullptr);
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	clouds->AddStorm(0.2f, 0.45f, {30.0f, 60.0f}, 25.0f);
	if (clouds::CloudKeyframe *k = clouds->CreateKeyframe(0.3f))
		k->cloudiness = 0.6f;
	auto *map = Child<QWidget>("keyframeMapWidget");
	map->resize(400, 400);
	SavePicture(map, "editor-map.png");
	SavePicture(Child<QWidget>("skyEditWidget"), "editor-sky-edit.png");
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, timeline->GetSkyKeyframer()->GetKeyframe(3)->uniqueId);
	SavePicture(Child<QWidget>("keyframeEditWidget"), "editor-keyframe-edit.png");
	timeline->SelectRow(0);
	SavePicture(Child<QWidget>("cloudLayerEditWidget"), "editor-cloud-layer-edit.png");
	timeline->SelectKeyframe(0, clouds->GetKeyframe(0)->uniqueId);
	SavePicture(Child<QWidget>("cloudKeyframeEditWidget"), "editor-cloud-keyframe-edit.png");
	timeline->SelectStorm(clouds->GetNumStorms() - 1);
	SavePicture(Child<QWidget>("lightningWidget"), "editor-lightning.png");
	SavePicture(Child<QWidget>("presetsWidget"), "editor-presets.png");
	SavePicture(timeline, "editor-timeline-storm.png");
}

// Whatever the selection shows, the property rows keep their height and the
// properties scroll: no control is squeezed below its smallest size or
// overlaps another, from the moment the selection changes.
TEST_F(EditorWidgets, PropertyRowsScrollInsteadOfSqueezing)
{
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	clouds->AddStorm(0.4f, 0.6f, {5.0f, -3.0f}, 12.5f);
	clouds->CreateKeyframe(0.3f);
	timeline->UpdateControlsFromData();
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	const std::vector<std::pair<const char *, std::function<void()>>> selections = {
		{"the sky row", [&]() { timeline->SelectRow(SkyTimelineWidget::SkyRow); }},
		{"a sky keyframe", [&]() { timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(2)->uniqueId); }},
		{"the clouds row", [&]() { timeline->SelectRow(0); }},
		{"a cloud keyframe", [&]() { timeline->SelectKeyframe(0, clouds->GetKeyframe(0)->uniqueId); }},
		{"a storm", [&]() { timeline->SelectStorm(clouds->GetNumStorms() - 1); }},
		{"the sky row again", [&]() { timeline->SelectRow(SkyTimelineWidget::SkyRow); }},
	};
	auto *contents = Child<QWidget>("scrollAreaContents");
	for (const auto &[what, select] : selections)
	{
		select();	// laid out at once: no event is let run before the check
		std::vector<QRect> rows;
		for (palavex::PropertyPanel *panel : contents->findChildren<palavex::PropertyPanel *>())
			for (QWidget *control : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
				if (control->isVisibleTo(contents))
				{
					EXPECT_GE(control->height(), control->minimumSizeHint().height()) << what << ": " << control->objectName().toStdString();
					rows.push_back(QRect(control->mapTo(contents, QPoint(0, 0)), control->size()));
				}
		ASSERT_FALSE(rows.empty()) << what;
		for (size_t i = 0; i < rows.size(); i++)
			for (size_t j = i + 1; j < rows.size(); j++)
				EXPECT_FALSE(rows[i].intersects(rows[j])) << what << ": rows " << i << " and " << j << " overlap";
		EXPECT_GE(contents->height(), contents->minimumSizeHint().height()) << what;
	}
}

// A float setting shows the shortest text that gives its float back, in the
// window's locale, and reads what it shows: a background brightness of 1e-05
// was shown as 0.0000 and could not be typed.
TEST_F(EditorWidgets, FloatSettingsShowAndTakeValuesOfAnyScale)
{
	palavex::FloatSpinBox spin;
	spin.setRange(-1.0e9, 1.0e9);
	const struct
	{
		float value;
		const char *text;
	} cases[] = {{2000.0f, "2000"}, {0.1f, "0.1"}, {1.0e-5f, "1e-05"}, {150000.0f, "150000"}, {1234.567f, "1234.567"},
				 {-3.25e-7f, "-3.25e-07"}, {0.0f, "0"}, {1.23456791e-4f, "0.00012345679"}};
	for (const auto &c : cases)
	{
		spin.setValue(c.value);
		EXPECT_EQ(spin.text().toStdString(), c.text);
		EXPECT_EQ(float(spin.valueFromText(spin.text())), c.value) << c.text;
	}
	spin.setLocale(QLocale(QLocale::French));
	spin.setValue(0.5);
	EXPECT_EQ(spin.text().toStdString(), "0,5");
	EXPECT_EQ(spin.valueFromText(QStringLiteral("2,5e-05")), 2.5e-05);
	QString typed = QStringLiteral("1,5e-");
	int at = typed.size();
	EXPECT_EQ(spin.validate(typed, at), QValidator::Intermediate) << "an exponent on its way";
	typed = QStringLiteral("1,5x");
	EXPECT_EQ(spin.validate(typed, at), QValidator::Invalid);

	// In the window: the sky's background brightness, typed and left alone.
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	sky->SetBackgroundBrightness(1.5e-5f);
	timeline->SelectRow(SkyTimelineWidget::SkyRow);
	QDoubleSpinBox *field = nullptr;
	for (auto *panel : window->findChildren<palavex::PropertyPanel *>())
		if (auto *found = qobject_cast<QDoubleSpinBox *>(panel->Control("BackgroundBrightness")); found && found->isVisibleTo(window))
			field = found;
	ASSERT_NE(field, nullptr);
	const QLocale locale = field->locale();
	EXPECT_EQ(field->text(), locale.toString(1.5e-5, 'g', 2));
	field->interpretText();
	EXPECT_EQ(sky->GetBackgroundBrightness(), 1.5e-5f) << "left as shown, the value stays";
	EXPECT_TRUE(HostInbox::properties.empty());
	field->findChild<QLineEdit *>()->setText(locale.toString(2.5e-5, 'g', 2));
	field->interpretText();
	EXPECT_EQ(sky->GetBackgroundBrightness(), 2.5e-5f);
	EXPECT_EQ(HostInbox::properties.size(), 1u);
}

// A field shows what its setter kept: the atmosphere model limits its
// thickness to 100 km and the planet's radius to 100 km or more, and a field
// that kept the typed value showed a sky that was not the one drawn.
TEST_F(EditorWidgets, AFieldShowsWhatTheSetterKept)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	timeline->SelectRow(SkyTimelineWidget::SkyRow);
	auto *edit = Child<palavex::SkyEditWidget>("skyEditWidget");
	const struct
	{
		const char *name;
		double typed, kept;
	} cases[] = {{"atmosphereThicknessKm", 150.0, 100.0}, {"planetRadiusKm", 50.0, 100.0}, {"planetRadiusKm", 7000.0, 7000.0}};
	for (const auto &c : cases)
	{
		auto *field = qobject_cast<QDoubleSpinBox *>(edit->Panel()->Control(c.name));
		ASSERT_NE(field, nullptr) << c.name;
		field->setValue(c.typed);
		EXPECT_FLOAT_EQ(sky->GetFloat(c.name), float(c.kept)) << c.name;
		EXPECT_DOUBLE_EQ(field->value(), c.kept) << c.name << " typed " << c.typed;
	}
}

// Every field of a quantity with a unit shows it, also where the property's
// name does not say it: a cloud base of 3 showed no unit beside a cloud width
// of 50 km, and the sun's angles showed radians as bare numbers.
TEST_F(EditorWidgets, FieldsShowTheirUnits)
{
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	clouds::CloudKeyframe *cloud = clouds->CreateKeyframe(0.3f);
	ASSERT_NE(cloud, nullptr);
	clouds::Storm *storm = clouds->AddStorm(0.4f, 0.6f, {5.0f, -3.0f}, 12.5f);
	ASSERT_NE(storm, nullptr);
	timeline->UpdateControlsFromData();
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	const int skyKeyframe = sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5))->uniqueId;
	const struct
	{
		const char *widget, *name, *shown;
	} cases[] = {
		{"cloudKeyframeEditWidget", "cloudBase", "3 km"},		 {"cloudKeyframeEditWidget", "cloudHeight", "5 km"},
		{"cloudKeyframeEditWidget", "cloudWidth", "50 km"},		 {"cloudKeyframeEditWidget", "windSpeed", "0 m/s"},
		{"cloudKeyframeEditWidget", "windHeadingDegrees", "0 \u00b0"}, {"cloudKeyframeEditWidget", "offsetx", "0 m"},
		{"keyframeEditWidget", "SunElevation", " rad"},			 {"keyframeEditWidget", "MoonAzimuth", " rad"},
		{"keyframeEditWidget", "daytime", "0.5 days"},			 {"keyframeEditWidget", "HazeBaseKm", "0 km"},
		{"lightningWidget", "start_time", "0.4 days"},			 {"lightningWidget", "radiusKm", "12.5 km"},
		{"cloudLayerEditWidget", "windSpeed", "0 m/s"},
	};
	for (const auto &c : cases)
	{
		const QString widget = QString::fromLatin1(c.widget);
		if (widget == "cloudKeyframeEditWidget")
			timeline->SelectKeyframe(0, cloud->uniqueId);
		else if (widget == "keyframeEditWidget")
			timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, skyKeyframe);
		else if (widget == "lightningWidget")
			timeline->SelectStorm(clouds->GetNumStorms() - 1);
		else
			timeline->SelectRow(0);
		auto *edit = Child<palavex::PropertyEditWidget>(c.widget);
		ASSERT_TRUE(edit->isVisible()) << c.widget;
		auto *field = qobject_cast<QAbstractSpinBox *>(edit->Panel()->Control(c.name));
		ASSERT_NE(field, nullptr) << c.name;
		EXPECT_TRUE(field->text().endsWith(QString::fromUtf8(c.shown))) << c.name << ": " << field->text().toStdString();
	}
}

// An arrow or Page key changes a float by a step of its own scale: a star
// brightness of 2000 took 1000 steps of 0.1 to reach 2100, and one step up
// from a background brightness of 1e-05 gave 0.10001.
TEST_F(EditorWidgets, FloatStepsFollowTheValuesScale)
{
	const struct
	{
		double lowest, highest, value;
		int steps;
		double stepped;
	} cases[] = {{-1.0e9, 1.0e9, 2000.0, 1, 2100.0},	{-1.0e9, 1.0e9, 1.0e-5, 1, 1.1e-5}, {-1.0e9, 1.0e9, 1.0e-5, -1, 9.9e-6},
				 {-1.0e9, 1.0e9, double(1.0e-5f), 1, 1.1e-5},
				 {-1.0e9, 1.0e9, 150000.0, -10, 50000.0}, {-1.0e9, 1.0e9, 1.0, -1, 0.99},	{-1.0e9, 1.0e9, -0.5, -1, -0.51},
				 {1.0, 1000.0, 6.0, 1, 6.1},				{0.0, 1.0, 0.0, 1, 0.01},			{0.0, 1.0, 0.995, 1, 1.0}};
	for (const auto &c : cases)
	{
		palavex::FloatSpinBox spin;
		spin.setRange(c.lowest, c.highest);
		spin.setSingleStep((c.highest - c.lowest) / 100.0);
		spin.setValue(c.value);
		spin.stepBy(c.steps);
		EXPECT_FLOAT_EQ(float(spin.value()), float(c.stepped)) << c.value << " by " << c.steps;
	}
	// A number typed and not yet taken (the panel's fields take it on Enter) is stepped from.
	{
		palavex::FloatSpinBox spin;
		spin.setRange(-1.0e9, 1.0e9);
		spin.setKeyboardTracking(false);
		spin.setValue(2000.0);
		spin.findChild<QLineEdit *>()->setText(QStringLiteral("2500"));
		spin.stepBy(1);
		EXPECT_DOUBLE_EQ(spin.value(), 2600.0);
	}
	// In the window, a key press steps the sky's star brightness.
	timeline->SelectRow(SkyTimelineWidget::SkyRow);
	auto *field = qobject_cast<QDoubleSpinBox *>(Child<palavex::SkyEditWidget>("skyEditWidget")->Panel()->Control("StarBrightness"));
	ASSERT_NE(field, nullptr);
	QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
	QApplication::sendEvent(field, &up);
	EXPECT_FLOAT_EQ(timeline->GetSkyKeyframer()->GetFloat("StarBrightness"), 2100.0f);
	EXPECT_EQ(HostInbox::properties.size(), 1u);
}

// At the form's own size every button shows its whole text in each language:
// the presets' "Save as preset..." was cut at both ends in French and Japanese.
TEST_F(EditorWidgets, ButtonsKeepTheirTextsInEachLanguage)
{
	for (const char *language : {"fr", "ja", "ko", "en"})
	{
		editor.StaticSetUIString(Handle(WidgetsWindowId), "Language", language);
		window->resize(707, 731);
		PumpEvents(editor);
		for (QPushButton *button : window->findChildren<QPushButton *>())
			if (button->isVisibleTo(window))
			{
				EXPECT_GE(button->width(), button->sizeHint().width()) << language << ": " << button->text().toStdString();
			}
	}
}

// A keyframe edited in the editor is set as a host's set by name sets it: its
// checksum goes stale, so the sky's tables are made again (a haze typed in the
// panel kept the old checksum, and a host drawing this Environment kept the
// old sky), and a cloud layer of no depth keeps the 0.1 km a set leaves.
TEST_F(EditorWidgets, AnEditedKeyframeIsMadeAgain)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	sky::SkyKeyframe *noon = static_cast<sky::SkyKeyframe *>(sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5)));
	clouds::CloudKeyframe *cloud = timeline->GetCloudKeyframers().at(0)->CreateKeyframe(0.3f);
	ASSERT_NE(cloud, nullptr);
	timeline->UpdateControlsFromData();
	const struct
	{
		const char *widget, *name;
		double typed, kept;
		sky::BaseKeyframe *keyframe;
	} cases[] = {{"keyframeEditWidget", "haze", 2.5, 2.5, noon}, {"cloudKeyframeEditWidget", "cloudHeight", 0.0, 0.1, cloud}};
	for (const auto &c : cases)
	{
		timeline->SelectKeyframe(c.keyframe == noon ? SkyTimelineWidget::SkyRow : 0, c.keyframe->uniqueId);
		c.keyframe->SetChecksum(12345);
		auto *field = qobject_cast<QDoubleSpinBox *>(Child<palavex::PropertyEditWidget>(c.widget)->Panel()->Control(c.name));
		ASSERT_NE(field, nullptr) << c.name;
		field->setValue(c.typed);
		EXPECT_EQ(c.keyframe->checksum, 0) << c.name;
		EXPECT_FLOAT_EQ(c.keyframe->GetFloat(c.name), float(c.kept)) << c.name;
		EXPECT_FLOAT_EQ(float(field->value()), float(c.kept)) << c.name;
	}
}

// The storm's fields follow a storm dragged along the timeline or on the map:
// they went on showing the old start time and centre, and a step from there
// put the storm back.
TEST_F(EditorWidgets, StormFieldsFollowItsDrags)
{
	clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers().at(0);
	clouds::Storm *storm = clouds->AddStorm(0.4f, 0.6f, {0.0f, 0.0f}, 40.0f);
	ASSERT_NE(storm, nullptr);
	timeline->UpdateControlsFromData();
	auto *lightning = Child<palavex::LightningWidget>("lightningWidget");
	auto field = [&](const char *name) { return qobject_cast<QDoubleSpinBox *>(lightning->Panel()->Control(name)); };
	const int row = int(timeline->GetCloudKeyframers().size());
	Drag(timeline, timeline->PositionOf(row, 0.5f), timeline->PositionOf(row, 0.6f));
	ASSERT_TRUE(lightning->isVisible());
	EXPECT_NEAR(storm->start_time, 0.5f, 0.003f);
	EXPECT_FLOAT_EQ(float(field("start_time")->value()), storm->start_time);

	auto *tabs = Child<QTabWidget>("tabWidget");
	tabs->setCurrentIndex(1);
	auto *map = Child<palavex::KeyframeMapWidget>("keyframeMapWidget");
	PumpEvents(editor);
	Drag(map, map->PixelOf({0.0, 0.0}).toPoint(), map->PixelOf({20.0, 10.0}).toPoint());
	EXPECT_NEAR(storm->centreKm.x, 20.0f, 2.0f);
	tabs->setCurrentIndex(0);
	EXPECT_FLOAT_EQ(float(field("centreKmx")->value()), storm->centreKm.x);
	EXPECT_FLOAT_EQ(float(field("centreKmy")->value()), storm->centreKm.y);

	// Ctrl+Z takes the map's drag back, and only it: the storm was moved
	// without a snapshot, so an undo took back the timeline's drag as well.
	QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
	QApplication::sendEvent(window, &release);
	ASSERT_EQ(clouds->GetNumStorms(), 1);
	const clouds::Storm *undone = clouds->GetStorm(0);
	EXPECT_FLOAT_EQ(undone->centreKm.x, 0.0f);
	EXPECT_NEAR(undone->start_time, 0.5f, 0.003f) << "the timeline's drag stays";
}

// A sky keyframe's sun and moon angles, Mie coefficients and daytime can be
// edited only while the flag that overwrites them is off: typed with the flag
// on, they changed nothing in the sky.
TEST_F(EditorWidgets, SettingsThatAFlagOverwritesWaitForIt)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	auto *noon = static_cast<sky::SkyKeyframe *>(sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5)));
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, noon->uniqueId);
	palavex::PropertyPanel *panel = Child<palavex::KeyframeEditWidget>("keyframeEditWidget")->Panel();
	auto enabled = [&](const char *name) { return panel->Control(name)->isEnabled(); };
	ASSERT_TRUE(noon->automaticSunPosition && noon->automaticMoonPosition && noon->AutoMie);
	for (const char *name : {"SunElevation", "SunAzimuth", "MoonElevation", "MoonAzimuth", "MieRed", "MieGreen", "MieBlue"})
		EXPECT_FALSE(enabled(name)) << name;
	EXPECT_TRUE(enabled("haze"));
	EXPECT_FALSE(enabled("daytime")) << "the keyframer keeps it at the keyframe's time";
	sky->SetLinkKeyframeTimeAndDaytime(false);
	timeline->UpdateControlsFromData();
	Child<palavex::KeyframeEditWidget>("keyframeEditWidget")->UpdateControlsFromData();
	EXPECT_TRUE(enabled("daytime"));

	qobject_cast<QCheckBox *>(panel->Control("AutomaticSunPosition"))->setChecked(false);
	EXPECT_FALSE(noon->automaticSunPosition);
	EXPECT_TRUE(enabled("SunElevation") && enabled("SunAzimuth"));
	EXPECT_FALSE(enabled("MoonElevation") || enabled("MieRed"));
	qobject_cast<QDoubleSpinBox *>(panel->Control("SunElevation"))->setValue(0.3);
	EXPECT_FLOAT_EQ(noon->SunElevation, 0.3f);
}

// A float's field is wide enough for nine digits, a sign and its unit, and
// still inside the properties at the form's own size: "-1.5707964 rad" was
// cut in a field of 145 pixels beside 600 empty ones, and "-0.78539824 rad"
// in one of 140. Long labels take two lines, so the panels stay inside a
// window of 707 pixels in French too.
TEST_F(EditorWidgets, FieldsShowTheirWholeValue)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	auto *noon = static_cast<sky::SkyKeyframe *>(sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5)));
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, noon->uniqueId);
	auto *scroll = Child<QWidget>("propertiesScrollArea");
	for (const auto &[azimuth, shown] : {std::pair{-1.5707964f, "-1.5707964 rad"}, std::pair{-0.78539824f, "-0.78539824 rad"},
									  std::pair{-1.23450045e-5f, "-1.23450045e-05 rad"},
									  std::pair{-0.000100000005f, "-0.000100000005 rad"}})
		for (const QSize size : {QSize(1280, 800), QSize(707, 731)})
			for (const char *language : {"fr", "ja", "ko", "en"})
			{
				noon->SunAzimuth = azimuth;
				editor.StaticSetUIString(Handle(WidgetsWindowId), "Language", language);
				window->resize(size);
				timeline->UpdateControlsFromData();
				Child<palavex::KeyframeEditWidget>("keyframeEditWidget")->UpdateControlsFromData();
				PumpEvents(editor);
				auto *field = qobject_cast<QDoubleSpinBox *>(Child<palavex::KeyframeEditWidget>("keyframeEditWidget")->Panel()->Control("SunAzimuth"));
				ASSERT_NE(field, nullptr);
				auto *line = field->findChild<QLineEdit *>();
				ASSERT_EQ(line->text().toStdString(), shown);
				const QMargins margins = line->textMargins();
				EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()) + margins.left() + margins.right() + 4, line->width())
					<< shown << " " << language << " " << size.width();
				EXPECT_LE(field->mapTo(scroll, QPoint(field->width(), 0)).x(), scroll->width() - 16) << language << " " << size.width();
				auto *properties = Child<QWidget>("propertiesWidget");
				EXPECT_LE(properties->mapTo(scroll, QPoint(properties->width(), 0)).x(), scroll->width() - 16)
					<< "the panels fit the window: " << language << " " << size.width();
				for (QLabel *label : properties->findChildren<QLabel *>())
					if (label->isVisibleTo(properties) && label->wordWrap())
					{
						EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString() << " is cut";
					}
				if (size.width() == 707 && language == std::string("fr"))
					SavePicture(window, "editor-fields-fr-707.png");
			}
}

// A sky keyframe's "store as colours", an int that holds only 0 or 1, is a
// check box: it was a spin box from -1e9 to 1e9.
TEST_F(EditorWidgets, AYesOrNoIntIsACheckBox)
{
	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	auto *noon = static_cast<sky::SkyKeyframe *>(sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5)));
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, noon->uniqueId);
	auto *box = qobject_cast<QCheckBox *>(Child<palavex::KeyframeEditWidget>("keyframeEditWidget")->Panel()->Control("StoreAsColours"));
	ASSERT_NE(box, nullptr);
	EXPECT_FALSE(box->isChecked());
	box->setChecked(true);
	EXPECT_EQ(noon->GetInt("StoreAsColours"), 1);
	EXPECT_EQ(HostInbox::properties.size(), 1u);
}

// A cloud layer without keyframes showed its width as 0 km, a width none of
// its keyframes can have: the field shows the template's, which the first
// keyframe takes, greyed while there is no keyframe to set it on.
TEST_F(EditorWidgets, ALayerWithoutKeyframesShowsTheWidthItDrawsWith)
{
	clouds::CloudKeyframer *layer = timeline->GetCloudKeyframers().at(0);
	layer->CreateKeyframe(0.25f);
	layer->SetFloat("CloudWidth", 30.0f);
	timeline->SelectRow(0);
	auto *width = qobject_cast<QDoubleSpinBox *>(Child<palavex::CloudLayerEditWidget>("cloudLayerEditWidget")->Panel()->Control("CloudWidth"));
	ASSERT_NE(width, nullptr);
	EXPECT_DOUBLE_EQ(width->value(), 30.0);
	EXPECT_TRUE(width->isEnabled());
	while (layer->GetNumKeyframes() > 0)
		layer->DeleteKeyframe(0);
	timeline->SelectRow(0);
	EXPECT_DOUBLE_EQ(width->value(), 50.0);
	EXPECT_FALSE(width->isEnabled()) << "no keyframe to take a width";
	EXPECT_EQ(layer->CreateKeyframe(0.5f)->cloudWidth, 50.0f);
}

// The map shades each cloud layer by its cover and draws its wind at the
// time: it read the layer's interpolated keyframe, which nothing in the
// editor updates, so it showed the same cover and no wind whatever the
// keyframes held.
TEST_F(EditorWidgets, TheMapShowsTheCloudsAtTheTime)
{
	auto *map = Child<palavex::KeyframeMapWidget>("keyframeMapWidget");
	clouds::CloudKeyframer *layer = timeline->GetCloudKeyframers().at(0);
	for (float t : {0.25f, 0.75f})
	{
		clouds::CloudKeyframe *k = layer->CreateKeyframe(t);
		k->windSpeed = 10.0f;
		k->windDirection = 1.5707964f;	// towards the east
		k->cloudiness = 0.0f;
	}
	// The map's picture: the wind's arrow pixels just east of its centre, and the shade 100 pixels north.
	struct Look
	{
		int windPixels = 0;
		int shade = 0;
	};
	auto look = [&]() {
		const QImage picture = map->grab().toImage();
		const QPoint centre(picture.width() / 2, picture.height() / 2);
		Look seen;
		for (int y = centre.y() - 4; y <= centre.y() + 4; y++)
			for (int x = centre.x() + 15; x <= centre.x() + 30; x++)
				if (const QColor c = picture.pixelColor(x, y); c.blue() > 200 && c.red() < 170)
					seen.windPixels++;
		seen.shade = picture.pixelColor(centre - QPoint(0, 100)).lightness();
		return seen;
	};
	const Look windy = look();
	SavePicture(map, "editor-map-wind.png");
	EXPECT_GT(windy.windPixels, 0) << "the wind's arrow points east";
	for (int i = 0; i < 2; i++)
	{
		layer->GetKeyframe(i)->windSpeed = 0.0f;
		layer->GetKeyframe(i)->cloudiness = 1.0f;
	}
	const Look overcast = look();
	EXPECT_EQ(overcast.windPixels, 0) << "no wind, no arrow";
	EXPECT_GT(overcast.shade, windy.shade + 20) << "the overcast layer is shaded";
}

// A preset is saved as a file of the presets folder and nowhere else: its
// name went into the file's path as typed, so "../Escaped" wrote a sequence
// beside the folder.
TEST_F(EditorWidgets, APresetIsSavedInThePresetsFolderOnly)
{
	QTemporaryDir root;
	ASSERT_TRUE(root.isValid());
	const QString folder = root.filePath("Presets");
	const QByteArray before = timeline->GetPresetsPath().toUtf8();
	timeline->SetPresetsPath(folder.toUtf8().constData());
	auto *presets = Child<palavex::QPresetsWidget>("presetsWidget");
	EXPECT_TRUE(presets->SavePreset("Evening"));
	EXPECT_TRUE(presets->PresetNames().contains("Evening"));
	EXPECT_TRUE(presets->ApplyPreset("Evening"));
	QFile outside(root.filePath("Outside.txt"));
	ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
	outside.close();
	StreamCapture errors(std::cerr);
	for (const char *name : {"../Escaped", "sub/Escaped", "..", ".Escaped", "C:Escaped", "..\\Escaped"})
	{
		EXPECT_FALSE(presets->SavePreset(name)) << name;
		EXPECT_FALSE(presets->ApplyPreset(name)) << name;
	}
	EXPECT_FALSE(presets->ApplyPreset("../Outside")) << "a file beside the folder is no preset";
	EXPECT_EQ(CountOf(errors.str(), "is not saved"), 6) << errors.str();
	EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{"Outside.txt"});
	EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Evening.txt"});
	timeline->SetPresetsPath(before.constData());
}

// A preset file cut short changes nothing: it was reported as applied, left
// an undo step and told the host of a change that was not made.
TEST_F(EditorWidgets, APresetFileCutShortIsNotApplied)
{
	QTemporaryDir root;
	ASSERT_TRUE(root.isValid());
	const QByteArray before = timeline->GetPresetsPath().toUtf8();
	timeline->SetPresetsPath(root.path().toUtf8().constData());
	auto *presets = Child<palavex::QPresetsWidget>("presetsWidget");
	ASSERT_TRUE(presets->SavePreset("Whole"));
	QFile whole(root.filePath("Whole.txt"));
	ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
	const QByteArray text = whole.readAll();
	QFile cut(root.filePath("Cut.txt"));
	ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
	// Cut inside the last record: before the closing brace of the file's last object.
	cut.write(text.left(text.lastIndexOf('}', text.lastIndexOf('}') - 1)));
	cut.close();
	QObject context;
	int undoSteps = 0, applied = 0;
	QObject::connect(presets, &palavex::QPresetsWidget::storeForUndo, &context, [&] { ++undoSteps; });
	QObject::connect(presets, &palavex::QPresetsWidget::presetApplied, &context, [&] { ++applied; });
	StreamCapture errors(std::cerr);
	EXPECT_FALSE(presets->ApplyPreset("Cut"));
	EXPECT_EQ(undoSteps, 0);
	EXPECT_EQ(applied, 0);
	EXPECT_NE(errors.str().find("cut short"), std::string::npos) << errors.str();
	EXPECT_TRUE(presets->ApplyPreset("Whole"));
	EXPECT_EQ(undoSteps, 1);
	EXPECT_EQ(applied, 1);
	timeline->SetPresetsPath(before.constData());
}

// A panel shows each quantity in one field: a cloud keyframe showed its wind's
// direction twice, in radians and as a heading in degrees, so a step of one
// field moved the other. Each field of each panel is stepped in turn, and no
// other field of the panel changes.
TEST_F(EditorWidgets, EachQuantityHasOneFieldInItsPanel)
{
	for (const Panel &panel : EveryPanel())
	{
		panel.select();
		auto *edit = Child<palavex::PropertyEditWidget>(panel.widget);
		ASSERT_TRUE(edit->isVisible()) << panel.what;
		std::vector<QAbstractSpinBox *> fields;
		for (QAbstractSpinBox *field : edit->Panel()->findChildren<QAbstractSpinBox *>())
			if (field->isVisibleTo(edit) && field->isEnabled())
				fields.push_back(field);
		ASSERT_GT(fields.size(), 1u) << panel.what;
		auto texts = [&]() {
			std::vector<QString> shown;
			for (QAbstractSpinBox *field : fields)
				shown.push_back(field->text());
			return shown;
		};
		for (size_t i = 0; i < fields.size(); i++)
		{
			const std::vector<QString> before = texts();
			auto *floats = qobject_cast<QDoubleSpinBox *>(fields[i]);
			auto *ints = qobject_cast<QSpinBox *>(fields[i]);
			const bool atTop = floats ? floats->value() >= floats->maximum() : ints && ints->value() >= ints->maximum();
			fields[i]->stepBy(atTop ? -1 : 1);
			const std::vector<QString> after = texts();
			for (size_t j = 0; j < fields.size(); j++)
			{
				EXPECT_TRUE(j == i || after[j] == before[j]) << panel.what << ": a step of " << fields[i]->objectName().toStdString() << " changed "
															 << fields[j]->objectName().toStdString() << " from " << before[j].toStdString() << " to "
															 << after[j].toStdString();
			}
		}
	}
}

// The ruler gives every long tick its time, its labels a whole number of
// minutes apart, each centred on its tick and none touching another or
// leaving the widget, at every width and zoom: the labels beside 00:00 and
// 24:00 gave way to the ends' labels, pushed inwards, and left their long
// ticks bare.
TEST_F(EditorWidgets, TheRulerLabelsEveryLongTickWithoutOverlap)
{
	// The ruler's labels and ticks for the time area from left to right (its ends at the widest view).
	auto check = [](const SkyTimelineWidget &ruler, int left, int right, const std::string &where) {
		const palavex::RulerMarks marks = ruler.Ruler();
		ASSERT_FALSE(marks.labels.empty()) << where;
		for (const palavex::RulerTick &tick : marks.ticks)
			if (tick.labelled)
			{
				const bool has = std::any_of(marks.labels.begin(), marks.labels.end(),
											 [&](const palavex::RulerLabel &l) { return std::abs(l.rect.center().x() - tick.x) <= 1; });
				EXPECT_TRUE(has) << where << ": the long tick at " << tick.x << " has no label centred on it";
			}
		for (size_t i = 0; i < marks.labels.size(); i++)
		{
			const palavex::RulerLabel &label = marks.labels[i];
			const std::string text = label.text.toStdString();
			EXPECT_GE(label.rect.left(), 0) << where << ": " << text;
			EXPECT_LT(label.rect.right(), ruler.width()) << where << ": " << text;
			EXPECT_GE(label.rect.width(), ruler.fontMetrics().horizontalAdvance(label.text)) << where << ": " << text;
			if (i > 0)
			{
				EXPECT_GE(label.rect.left(), marks.labels[i - 1].rect.right() + 3) << where << ": " << text << " touches the label before";
			}
		}
		// Each time of the spacing within the time area is labelled.
		std::string expected, labelled;
		for (int minute = 0; minute <= 24 * 60; minute += marks.minutesApart)
			if (const int x = ruler.PositionOf(SkyTimelineWidget::SkyRow, float(minute) / 1440.0f).x(); x >= left && x <= right)
				expected +=
					QStringLiteral(" %1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0')).toStdString();
		for (const palavex::RulerLabel &label : marks.labels)
			labelled += " " + label.text.toStdString();
		EXPECT_EQ(labelled, expected) << where;
	};
	struct Zoom
	{
		int notches;  // of the wheel, zooming in about the anchor
		float anchor; // in the time area: 0 its left end, 1 its right
	};
	const Zoom zooms[] = {{0, 0.5f}, {2, 0.0f}, {3, 0.5f}, {5, 1.0f}, {7, 0.3f}, {9, 0.0f}, {11, 0.7f}, {13, 1.0f}, {16, 0.45f}, {30, 0.5f}};
	for (const int width : {220, 300, 480, 560, 640, 707, 1024, 1280, 1920})
		for (const Zoom &zoom : zooms)
		{
			SkyTimelineWidget ruler;
			ruler.SetSkyKeyframer(timeline->GetSkyKeyframer());
			ruler.resize(width, 128);
			const int left = ruler.PositionOf(SkyTimelineWidget::SkyRow, 0.0f).x(), right = ruler.PositionOf(SkyTimelineWidget::SkyRow, 1.0f).x();
			const QPoint at(left + int(zoom.anchor * float(right - left)), 60);
			for (int i = 0; i < zoom.notches; i++)
			{
				QWheelEvent wheel(at, ruler.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
				QApplication::sendEvent(&ruler, &wheel);
			}
			check(ruler, left, right,
				  std::to_string(width) + " pixels, " + std::to_string(zoom.notches) + " notches in at " + std::to_string(zoom.anchor));
		}
	// The window's own timeline at its two sizes, whole day.
	for (const QSize size : {QSize(1280, 800), QSize(707, 731)})
	{
		window->resize(size);
		PumpEvents(editor);
		check(*timeline, timeline->PositionOf(SkyTimelineWidget::SkyRow, 0.0f).x(), timeline->PositionOf(SkyTimelineWidget::SkyRow, 1.0f).x(),
			  "the window at " + std::to_string(size.width()));
		SavePicture(timeline, ("editor-timeline-" + std::to_string(size.width()) + ".png").c_str());
	}
}

// A cloud grid's width, height and noise resolution, which the grid rounds to
// powers of two, step by doubling and halving: a step of one was rounded back,
// so their arrows, keys and wheel did nothing and a grid of 128 stayed 128.
TEST_F(EditorWidgets, APowerOfTwoSizeStepsToTheNextPower)
{
	ASSERT_GE(timeline->GetCloudKeyframers().size(), 2u);
	for (const int layer : {0, 1})
		for (const char *name : {"GridWidth", "GridHeight", "NoiseResolution"})
		{
			timeline->SelectRow(layer);
			clouds::CloudKeyframer *clouds = timeline->GetCloudKeyframers()[size_t(layer)];
			auto *field = qobject_cast<QSpinBox *>(Child<palavex::CloudLayerEditWidget>("cloudLayerEditWidget")->Panel()->Control(name));
			ASSERT_NE(field, nullptr) << name;
			// The noise resolution is at most the grid's width: room to double it.
			clouds->SetInt("GridWidth", 256);
			Child<palavex::CloudLayerEditWidget>("cloudLayerEditWidget")->UpdateControlsFromData();
			const int size = clouds->GetInt(name);
			HostInbox::Clear();
			QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
			QApplication::sendEvent(field, &up);
			EXPECT_EQ(clouds->GetInt(name), 2 * size) << "layer " << layer << " " << name;
			EXPECT_EQ(field->value(), 2 * size) << "layer " << layer << " " << name;
			field->stepBy(-1);
			EXPECT_EQ(clouds->GetInt(name), size) << "layer " << layer << " " << name;
			EXPECT_EQ(HostInbox::properties.size(), 2u) << "layer " << layer << " " << name;
		}
}

// The map's caption is drawn whole: it was clipped to a box 16 pixels high,
// which cut the descenders below its line ("de large" read "de larae").
TEST_F(EditorWidgets, TheMapsCaptionIsNotCut)
{
	palavex::KeyframeMapWidget map;
	map.SetEnvironment(timeline->GetEnvironment());
	map.resize(400, 400);
	const int height = map.fontMetrics().height();
	ASSERT_GT(height, 17) << "the font fits the old box";
	auto picture = [&](const char *language) {
		editor.StaticSetUIString(Handle(WidgetsWindowId), "Language", language);
		PumpEvents(editor);
		return map.grab().toImage();
	};
	const QImage french = picture("fr"), english = picture("en");
	// The rows under the old box (and its edge): only the French caption's "g" reaches them.
	int differing = 0;
	for (int y = 4 + 17; y < 4 + height; y++)
		for (int x = 0; x < french.width(); x++)
			differing += french.pixel(x, y) != english.pixel(x, y) ? 1 : 0;
	EXPECT_GT(differing, 0);
}
