#pragma once
// Whole sequences to start from: a few built in, and every sequence text
// file (".txt") in the timeline's presets folder. Applying one replaces the
// timeline's sequence; saving writes the current one into the folder.
#include "editor/Palavex/QEditWidget.h"

class QListWidget;
class QPushButton;

namespace vanto::palavex
{
	class QPresetsWidget : public QEditWidget
	{
		Q_OBJECT
	public:
		explicit QPresetsWidget(QWidget *parent = nullptr);
		// The names listed, built-in ones first.
		QStringList PresetNames() const;
		// Applies the preset of that name; false when there is none.
		bool ApplyPreset(const QString &name);
		// Writes the current sequence as a preset file; false when it cannot.
		bool SavePreset(const QString &name);

	signals:
		void presetApplied();
		void storeForUndo();

	public slots:
		void UpdateControlsFromData() override;

	protected:
		void changeEvent(QEvent *event) override;

	private:
		void Retranslate();

		QListWidget *list;
		QPushButton *apply;
		QPushButton *save;
	};
}
