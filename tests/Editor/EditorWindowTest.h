#pragma once
// A fixture with one editor window opened by the stand-in host, offscreen, at
// 1280 by 800 with its events settled, and the host's inbox and log emptied.
// Each window id has a settings folder of its own for the whole run.
#include "EditorHost.h"

#include "editor/Palavex/SkyTimelineWidget.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

		EditorLibrary &editor = EditorLibrary::Get();
		QWidget *window = nullptr;
		palavex::SkyTimelineWidget *timeline = nullptr;
	};
}
