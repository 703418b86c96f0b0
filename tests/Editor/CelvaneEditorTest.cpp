// celvane-editor's host under an X server (ctest's celvane_editor runs it in
// Xvfb): the editor's window beside the render plug-in's sky on lavapipe.
// Moving the time on the timeline and editing a sky keyframe must change the
// plug-in's picture, through the host's callbacks alone.
#include "EditorHost.h"

#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/PropertyEditors.h"
#include "editor/Palavex/SkyTimelineWidget.h"
#include "tools/CelvaneEditor/CelvaneEditorHost.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <QApplication>
#include <QDoubleSpinBox>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace vanto;
using namespace vanto::test;
using palavex::SkyTimelineWidget;

namespace
{
	// The mean difference of two RGBA8 pictures over their colour channels.
	double MeanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
	{
		// Pictures that cannot be compared give -1, which fails the "greater than" checks below
		// instead of passing for a change.
		if (a.size() != b.size() || a.empty())
			return -1.0;
		double sum = 0.0;
		// Every fourth byte is alpha and is left out of the sum, so the divisor leaves it out too:
		// two pixels are 8 bytes, of which 8 / 4 * 3 = 6 are counted.
		for (size_t i = 0; i < a.size(); i++)
			if (i % 4 != 3)
				sum += std::abs(int(a[i]) - int(b[i]));
		return sum / double(a.size() / 4 * 3);
	}

	// One host serves the whole suite, so its time, sequence and traffic counts carry over from
	// test to test. Each test therefore drags to a known time first and compares counts with those
	// it took itself.
	class CelvaneEditor : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The host program makes its application before anything else.
			static int argc = 1;
			static char name[] = "celvane-editor";
			// QApplication goes on using argc and argv for as long as it lives, so they are static
			// and outlast this function.
			static char *argv[] = {name, nullptr};
			if (!QApplication::instance())
				application = new QApplication(argc, argv);
			host = new host::CelvaneEditorHost;
			host::EditorHostOptions options;
			options.editorLibrary = VANTO_EDITOR_LIBRARY;
			options.sky = {VANTO_PLUGIN_LIBRARY, VANTO_SHADER_BINARY_DIR, VANTO_DATA_DIR "/Textures", 128, 64, false, false};
			// A failed start leaves host null and the reason in startError, so SetUp fails each
			// test with that reason.
			if (!host->Start(options, startError))
				delete std::exchange(host, nullptr);
		}
		// Deleting null does nothing, so this also holds after a failed start.
		static void TearDownTestSuite() { delete std::exchange(host, nullptr); }

		void SetUp() override
		{
			// A fatal failure in SetUp keeps googletest from running the test's body, which uses
			// host and timeline unchecked.
			ASSERT_NE(host, nullptr) << startError;
			for (QWidget *w : MainWindows())
				timeline = w->findChild<SkyTimelineWidget *>("skyTimelineWidget");
			ASSERT_NE(timeline, nullptr);
		}

		// Host frames until the sky has settled after what arrived.
		void Tick()
		{
			std::string error;
			// At least one frame runs even if the host already counts as settled, and a failing
			// frame leaves the loop at once.
			do
				ASSERT_TRUE(host->Tick(error)) << error;
			while (!host->Settled());
		}

		void DragTimeTo(float time)
		{
			// Only x changes: the drag stays at the marker handle's height, and the sky row serves
			// just to turn the time into a horizontal position.
			const QPoint handle = timeline->MarkerHandle();
			Drag(timeline, handle, QPoint(timeline->PositionOf(SkyTimelineWidget::SkyRow, time).x(), handle.y()));
		}

		static void SaveSky(const char *name)
		{
			// The link names the running program, so the picture lands beside it whatever the
			// working directory is.
			const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
			std::string why;
			EXPECT_TRUE(vulkan::WritePngFile(beside.string(), host->Sky().Width(), host->Sky().Height(), host->Sky().Picture(), why)) << why;
		}

		static inline QApplication *application = nullptr;
		static inline host::CelvaneEditorHost *host = nullptr;
		static inline std::string startError;
		SkyTimelineWidget *timeline = nullptr;
	};
}

TEST_F(CelvaneEditor, MovingTheTimeOnTheTimelineChangesThePluginsSky)
{
	DragTimeTo(0.5f);
	Tick();
	// The picture and the counts are copies, so the frames of the next Tick cannot alter them.
	const std::vector<unsigned char> noon = host->Sky().Picture();
	const host::CelvaneEditorHost::Traffic before = host->GetTraffic();
	SaveSky("celvane-editor-noon.png");

	DragTimeTo(0.78f);
	Tick();
	const host::CelvaneEditorHost::Traffic &after = host->GetTraffic();
	// One drag is several mouse events, so only growth is checked, not an exact number of times
	// sent.
	EXPECT_GT(after.times, before.times);
	EXPECT_NEAR(after.lastTime, timeline->GetTime(), 1e-6f) << "the plug-in has the timeline's time";
	// The mouse moves in whole pixels, so the time reached can miss 0.78 slightly; the check above
	// is tight because it compares with the time the timeline really took.
	EXPECT_NEAR(after.lastTime, 0.78f, 0.005f);
	EXPECT_GT(after.frames, before.frames) << "the sky was drawn again";
	EXPECT_GT(MeanDifference(noon, host->Sky().Picture()), 4.0) << "dusk does not look like noon";
	SaveSky("celvane-editor-dusk.png");
	SavePicture(host->SkyWindow(), "celvane-editor-sky-window.png");
}

TEST_F(CelvaneEditor, EditingASkyKeyframesPropertyReachesThePlugin)
{
	DragTimeTo(0.5f);
	Tick();
	const std::vector<unsigned char> before = host->Sky().Picture();
	const int sequencesBefore = host->GetTraffic().sequences;

	sky::SkyKeyframer *sky = timeline->GetSkyKeyframer();
	// The keyframe is looked up by time but selected by its unique id, and this comes before the
	// panel is asked for its haze control.
	timeline->SelectKeyframe(SkyTimelineWidget::SkyRow, sky->GetKeyframe(sky->GetKeyframeIndexAtTime(0.5))->uniqueId);
	QWidget *window = MainWindows().at(0);
	auto *edit = window->findChild<palavex::KeyframeEditWidget *>("keyframeEditWidget");
	ASSERT_NE(edit, nullptr);
	auto *haze = qobject_cast<QDoubleSpinBox *>(edit->Panel()->Control("haze"));
	ASSERT_NE(haze, nullptr);
	haze->setValue(haze->value() + 12.0);
	// Read back rather than computed, because a spin box clamps to its range and rounds to its
	// decimals.
	const float hazeGiven = float(haze->value());
	Tick();

	const host::CelvaneEditorHost::Traffic &traffic = host->GetTraffic();
	EXPECT_EQ(traffic.sequences, sequencesBefore + 1) << "one edit, one sequence";
	EXPECT_EQ(traffic.lastSequenceAnswer, 0) << "StaticSetSequenceTxt took the text";
	// The plug-in's own sequence now holds the value the editor was given.
	void *plugin = dlopen(VANTO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
	// RTLD_NOLOAD only finds a library that is already loaded, so this is the copy the host is
	// using, with the sequence it was sent.
	ASSERT_NE(plugin, nullptr);
	auto count = reinterpret_cast<int (*)(int)>(dlsym(plugin, "StaticRenderGetNumKeyframes"));
	auto byIndex = reinterpret_cast<int (*)(int, int)>(dlsym(plugin, "StaticRenderGetKeyframeByIndex"));
	auto getFloat = reinterpret_cast<float (*)(int, const char *)>(dlsym(plugin, "StaticRenderKeyframeGetFloat"));
	ASSERT_TRUE(count && byIndex && getFloat);
	int withHaze = 0;
	for (int i = 0; i < count(0); i++)
		withHaze += std::abs(getFloat(byIndex(0, i), "haze") - hazeGiven) < 1e-3f;
	// The lookup above took a reference of its own even without loading; this gives back that one
	// and leaves the host's.
	dlclose(plugin);
	// Exactly one match shows that the edit arrived and that no other keyframe took the same haze.
	EXPECT_EQ(withHaze, 1) << "the noon keyframe's haze in the plug-in";
	EXPECT_GT(MeanDifference(before, host->Sky().Picture()), 2.0) << "a hazier noon looks different";
	SaveSky("celvane-editor-noon-hazy.png");
}
