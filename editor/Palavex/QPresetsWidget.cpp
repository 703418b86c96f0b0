/*
 * Lists the built-in presets and the text files of the timeline's presets folder, and moves whole
 * sequences between them and the timeline's environment. Applying a name looks through the
 * built-in ones first, then the folder, and emits storeForUndo before the environment changes and
 * presetApplied once it has. Saving writes the environment out and lists the folder again. Without
 * a timeline just the built-in names are listed, and neither applying nor saving does anything.
 */
#include "editor/Palavex/QPresetsWidget.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Base/Reports.h"
#include "editor/Palavex/SkyTimelineWidget.h"

#include <QDir>
#include <QEvent>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vanto::palavex
{
	namespace
	{
		struct BuiltIn
		{
			const char *name;
			float cloudiness;	 // negative: no cloud keyframes
		};
		// The names are only marked for translation here; tr() looks them up when they are listed
		// or compared, so they follow the language shown.
		constexpr BuiltIn BuiltIns[] = {{QT_TRANSLATE_NOOP("vanto::palavex::QPresetsWidget", "Clear day"), -1.0f},
										{QT_TRANSLATE_NOOP("vanto::palavex::QPresetsWidget", "Fair weather"), 0.35f},
										{QT_TRANSLATE_NOOP("vanto::palavex::QPresetsWidget", "Overcast"), 0.9f}};

		// Starts a new sequence, then gives the clouds the same cloudiness at times 0 and 0.5. A
		// negative cloudiness stops after the new sequence.
		void MakeBuiltIn(clouds::Environment &environment, const BuiltIn &preset)
		{
			environment.New();
			if (preset.cloudiness < 0.0f || !environment.cloudKeyframer)
				return;
			for (float t : {0.0f, 0.5f})
				if (clouds::CloudKeyframe *k = environment.cloudKeyframer->CreateKeyframe(t))
					k->cloudiness = preset.cloudiness;
		}

		// A preset is a file of the presets folder named after it: a name that
		// holds a folder separator, a drive or stream colon, or is a dot name
		// would name a file elsewhere.
		bool IsFileName(const QString &name)
		{
			return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
				   !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
		}
	}

	QPresetsWidget::QPresetsWidget(QWidget *parent)
		: QEditWidget(parent), list(new QListWidget(this)), apply(new QPushButton(this)), save(new QPushButton(this))
	{
		Retranslate();
		setObjectName(QStringLiteral("presetsWidget"));
		auto *layout = new QVBoxLayout(this);
		layout->setContentsMargins(2, 2, 2, 2);
		layout->addWidget(list);
		layout->addWidget(apply);
		layout->addWidget(save);
		list->setObjectName(QStringLiteral("presetList"));
		connect(apply, &QPushButton::clicked, this, [this]() {
			if (list->currentItem())
				ApplyPreset(list->currentItem()->text());
		});
		connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { ApplyPreset(item->text()); });
		connect(save, &QPushButton::clicked, this, [this]() {
			bool ok = false;
			const QString name = QInputDialog::getText(this, tr("Save preset"), tr("Name"), QLineEdit::Normal, QString(), &ok);
			if (ok && !name.isEmpty())
				SavePreset(name);
		});
		// No timeline is set yet, so this lists the built-in names and disables saving;
		// SetSkyTimelineWidget runs it again.
		UpdateControlsFromData();
	}

	QStringList QPresetsWidget::PresetNames() const
	{
		QStringList names;
		for (const BuiltIn &b : BuiltIns)
			names << tr(b.name);
		// The filter lets through names ending in ".txt", so dropping four characters leaves the
		// preset's name: "Dusk.txt" is listed as "Dusk".
		if (timeline && !timeline->GetPresetsPath().isEmpty())
			for (const QString &file : QDir(timeline->GetPresetsPath()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
				names << file.chopped(4);
		return names;
	}

	bool QPresetsWidget::ApplyPreset(const QString &name)
	{
		clouds::Environment *environment = timeline ? timeline->GetEnvironment() : nullptr;
		if (!environment)
			return false;
		// Compared in the language shown, as the list holds translated names. A built-in name is
		// taken before a file of the same name.
		for (const BuiltIn &b : BuiltIns)
			if (name == tr(b.name))
			{
				emit storeForUndo();
				MakeBuiltIn(*environment, b);
				emit presetApplied();
				return true;
			}
		// The timeline cannot be null here, since an environment was found through it.
		const QString path = QDir(timeline->GetPresetsPath()).filePath(name + QStringLiteral(".txt"));
		if (timeline->GetPresetsPath().isEmpty() || !IsFileName(name) || !QFile::exists(path))
			return false;
		crossplatform::TextFileInput input(nullptr);
		input.Load(path.toUtf8().constData());
		if (!input.Good())
			return false;
		// A file cut short is refused whole: nothing to undo, nothing applied.
		if (input.CutShort())
		{
			VANTO_WARN << "The preset \"" << name.toStdString() << "\" is cut short and is not applied." << std::endl;
			return false;
		}
		emit storeForUndo();
		if (!environment->LoadFromText(input))
			return false;
		emit presetApplied();
		return true;
	}

	bool QPresetsWidget::SavePreset(const QString &name)
	{
		clouds::Environment *environment = timeline ? timeline->GetEnvironment() : nullptr;
		if (!environment || timeline->GetPresetsPath().isEmpty())
			return false;
		if (!IsFileName(name))
		{
			VANTO_WARN << "A preset's name is a file name, without folders or a leading dot: \"" << name.toStdString()
					   << "\" is not saved." << std::endl;
			return false;
		}
		// mkpath also succeeds when the folder already exists, so this fails only when it cannot
		// be made.
		if (!QDir().mkpath(timeline->GetPresetsPath()))
			return false;
		crossplatform::TextFileOutput output(nullptr);
		environment->SaveToText(output);
		// The result is kept while the list is read again, so a newly written file shows at once.
		const bool saved = output.Save(QDir(timeline->GetPresetsPath()).filePath(name + QStringLiteral(".txt")).toUtf8().constData());
		UpdateControlsFromData();
		return saved;
	}

	void QPresetsWidget::Retranslate()
	{
		apply->setText(tr("Apply"));
		save->setText(tr("Save as preset..."));
	}

	void QPresetsWidget::changeEvent(QEvent *event)
	{
		if (event->type() == QEvent::LanguageChange)
		{
			Retranslate();
			UpdateControlsFromData();
		}
		QEditWidget::changeEvent(event);
	}

	void QPresetsWidget::UpdateControlsFromData()
	{
		// The text is copied before clear() deletes the items, then used to find the same preset
		// in the new list. A preset that has gone leaves nothing to restore.
		const QString current = list->currentItem() ? list->currentItem()->text() : QString();
		list->clear();
		list->addItems(PresetNames());
		const QList<QListWidgetItem *> found = list->findItems(current, Qt::MatchExactly);
		if (!found.isEmpty())
			list->setCurrentItem(found.front());
		save->setEnabled(timeline && !timeline->GetPresetsPath().isEmpty());
	}
}
