#pragma once
// A fixture with one editor window opened by the stand-in host, offscreen, at
// 1280 by 800 with its events settled, and the host's inbox and log emptied.
// Each window id has a settings folder of its own for the whole run.
#include "EditorHost.h"

#include "Clouds/CloudKeyframer.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/SkyTimelineWidget.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vanto::test
{
	template <uintptr_t WindowId>
	class EditorWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			editor.SetOnPropertiesChangedCallback(HostInbox::OnProperties);
			editor.SetOnTimeChangedCallback(HostInbox::OnTime);
			editor.SetCelvaneUILogCallback(HostLog::Collect);
			QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsFolder().path());
			Open();
			HostInbox::Clear();
			HostLog::Clear();
		}
		void TearDown() override { editor.CloseUI(Handle(WindowId)); }

		static QTemporaryDir &SettingsFolder()
		{
			static QTemporaryDir folder;
			return folder;
		}

		void Open(const char *style = "")
		{
			editor.OpenUI(Handle(WindowId), nullptr, nullptr, nullptr, 0, style);
			ASSERT_EQ(MainWindows().size(), 1u);
			window = MainWindows()[0];
			window->resize(1280, 800);
			PumpEvents(editor);
			timeline = window->findChild<palavex::SkyTimelineWidget *>("skyTimelineWidget");
			ASSERT_NE(timeline, nullptr);
			ASSERT_NE(timeline->GetSkyKeyframer(), nullptr);
		}

		template <typename T>
		T *Child(const char *name)
		{
			T *found = window->findChild<T *>(name);
			EXPECT_NE(found, nullptr) << name;
			return found;
		}

		// Every property panel a selection shows: a storm and a keyframe in
		// each cloud layer are made to be selected.
		struct Panel
		{
			const char *what, *widget;
			std::function<void()> select;
		};
		std::vector<Panel> EveryPanel()
		{
			const std::vector<clouds::CloudKeyframer *> &layers = timeline->GetCloudKeyframers();
			EXPECT_GE(layers.size(), 2u);
			if (layers.size() < 2)
				return {};
			layers[0]->AddStorm(0.4f, 0.6f, {5.0f, -3.0f}, 12.5f);
			const int storm = layers[0]->GetNumStorms() - 1, cloud = layers[0]->CreateKeyframe(0.3f)->uniqueId,
					  cloud2D = layers[1]->CreateKeyframe(0.6f)->uniqueId, sky = timeline->GetSkyKeyframer()->GetKeyframe(2)->uniqueId;
			timeline->UpdateControlsFromData();
			palavex::SkyTimelineWidget *t = timeline;
			using T = palavex::SkyTimelineWidget;
			return {
				{"the sky", "skyEditWidget", [t]() { t->SelectRow(T::SkyRow); }},
				{"a sky keyframe", "keyframeEditWidget", [t, sky]() { t->SelectKeyframe(T::SkyRow, sky); }},
				{"the cloud layer", "cloudLayerEditWidget", [t]() { t->SelectRow(0); }},
				{"the 2D cloud layer", "cloudLayerEditWidget", [t]() { t->SelectRow(1); }},
				{"a cloud keyframe", "cloudKeyframeEditWidget", [t, cloud]() { t->SelectKeyframe(0, cloud); }},
				{"a 2D cloud keyframe", "cloudKeyframeEditWidget", [t, cloud2D]() { t->SelectKeyframe(1, cloud2D); }},
				{"a storm", "lightningWidget", [t, storm]() { t->SelectStorm(storm); }},
			};
		}

		EditorLibrary &editor = EditorLibrary::Get();
		QWidget *window = nullptr;
		palavex::SkyTimelineWidget *timeline = nullptr;
	};
}
