// The editor's own texts in each of its languages: every text it looks up for
// translation has one in the French, Japanese and Korean catalogues built into
// the library, and every text its panels show is looked up.
#include "EditorWindowTest.h"

#include "editor/Palavex/PropertyEditWidget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTranslator>

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

using namespace vanto;
using namespace vanto::test;

namespace
{
	constexpr uintptr_t TranslationsWindowId = 0x501;
	using EditorTranslations = EditorWindowTest<TranslationsWindowId>;

	using Lookup = std::pair<std::string, std::string>; // context, source

	// Answers nothing and notes every lookup of the editor's own contexts.
	class LookupRecorder : public QTranslator
	{
	public:
		QString translate(const char *context, const char *source, const char *, int) const override
		{
			const std::string c = context ? context : "";
			if (source && *source && (c == "MainWindow" || c.rfind("vanto::palavex::", 0) == 0))
				lookups.insert({c, source});
			return QString();
		}
		// Installed as a translator that holds texts, so the widgets are told to look theirs up again.
		bool isEmpty() const override { return false; }
		mutable std::set<Lookup> lookups;
	};

	// The texts a user reads on the window's visible widgets: labels, buttons
	// and headings, tabs, list entries and the units after values.
	std::set<std::string> ShownTexts(QWidget *window)
	{
		std::set<std::string> shown;
		auto add = [&](const QString &text) {
			if (!text.trimmed().isEmpty())
				shown.insert(text.trimmed().toStdString());
		};
		for (QWidget *w : window->findChildren<QWidget *>())
		{
			if (!w->isVisibleTo(window))
				continue;
			if (auto *label = qobject_cast<QLabel *>(w))
				add(label->text());
			else if (auto *button = qobject_cast<QAbstractButton *>(w))
				add(button->text());
			else if (auto *spin = qobject_cast<QSpinBox *>(w))
				add(spin->suffix());
			else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w))
				add(dspin->suffix());
			else if (auto *tabs = qobject_cast<QTabWidget *>(w))
				for (int i = 0; i < tabs->count(); i++)
					add(tabs->tabText(i));
			else if (auto *list = qobject_cast<QListWidget *>(w))
				for (int i = 0; i < list->count(); i++)
					add(list->item(i)->text());
		}
		return shown;
	}
}

// The units after the values were shown as written in every language ("days"
// in French, Japanese and Korean): they were never looked up, so no catalogue
// could give them. Each panel is shown in English under a translator that
// notes every lookup; every text shown must be one looked up, and each lookup
// must have a translation in each language's catalogues.
TEST_F(EditorTranslations, EveryTextShownHasATranslationInEachLanguage)
{
	const std::vector<Panel> panels = EveryPanel();
	ASSERT_FALSE(panels.empty());
	editor.StaticSetUIString(Handle(TranslationsWindowId), "Language", "en");
	LookupRecorder recorder;
	QCoreApplication::installTranslator(&recorder);
	editor.StaticSetUIString(Handle(TranslationsWindowId), "Language", "en");
	PumpEvents(editor);
	std::set<std::string> sources;
	for (const Panel &panel : panels)
	{
		panel.select();
		PumpEvents(editor);
		window->grab();
		for (const Lookup &l : recorder.lookups)
			sources.insert(l.second);
		std::string unlooked;
		for (const std::string &text : ShownTexts(window))
			if (!sources.count(text))
				unlooked += " \"" + text + "\"";
		EXPECT_TRUE(unlooked.empty()) << panel.what << ": shown but never looked up for translation:" << unlooked;
	}
	auto *tabs = Child<QTabWidget>("tabWidget");
	tabs->setCurrentIndex(1);
	window->grab();
	tabs->setCurrentIndex(0);
	QCoreApplication::removeTranslator(&recorder);
	ASSERT_GT(recorder.lookups.size(), 100u);

	for (const char *language : {"fr", "ja", "ko"})
	{
		QTranslator widgets, form;
		ASSERT_TRUE(widgets.load(QStringLiteral(":/translations/Palavex_%1.qm").arg(QLatin1String(language)))) << language;
		ASSERT_TRUE(form.load(QStringLiteral(":/translations/celvaneui_%1.qm").arg(QLatin1String(language)))) << language;
		std::string missing;
		for (const auto &[context, source] : recorder.lookups)
			if (widgets.translate(context.c_str(), source.c_str()).isEmpty() && form.translate(context.c_str(), source.c_str()).isEmpty())
				missing += "\n  " + context + ": \"" + source + "\"";
		EXPECT_TRUE(missing.empty()) << language << " has no translation of" << missing;
		// A switch re-sets the units: a keyframe's daytime is in the language's days.
		editor.StaticSetUIString(Handle(TranslationsWindowId), "Language", language);
		PumpEvents(editor);
		panels[1].select();
		auto *daytime = qobject_cast<QDoubleSpinBox *>(Child<palavex::PropertyEditWidget>("keyframeEditWidget")->Panel()->Control("daytime"));
		ASSERT_NE(daytime, nullptr);
		const QString days = widgets.translate("vanto::palavex::PropertyPanel", "days");
		EXPECT_NE(days.toStdString(), "days") << language;
		EXPECT_EQ(daytime->suffix().toStdString(), " " + days.toStdString()) << language;
	}
	editor.StaticSetUIString(Handle(TranslationsWindowId), "Language", "en");
}
