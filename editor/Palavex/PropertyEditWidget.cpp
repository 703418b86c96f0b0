/*
 * Puts a fold-away heading above a PropertyPanel and passes the panel's two edit signals on as its
 * own. A derived editor hands its bindings to Bind, which drops the hidden interpolation controls
 * and gives the rest to the panel; UpdateControlsFromData later rereads their values. The
 * heading's checked state is the only record of whether the panel is open, and it is what the
 * settings keep.
 */
#include "editor/Palavex/PropertyEditWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace vanto::palavex
{
	PropertyEditWidget::PropertyEditWidget(const char *text, const char *objectName, QWidget *parent)
		: QEditWidget(parent), heading(new QToolButton(this)), headingText(text), panel(new PropertyPanel(this))
	{
		setObjectName(QString::fromLatin1(objectName));
		auto *layout = new QVBoxLayout(this);
		layout->setContentsMargins(0, 0, 0, 0);
		layout->setSpacing(2);
		// The button starts checked with a down arrow to match the open panel, since the handler
		// that keeps them in step is connected only afterwards.
		heading->setCheckable(true);
		heading->setChecked(true);
		heading->setArrowType(Qt::DownArrow);
		heading->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
		heading->setAutoRaise(true);
		heading->setVisible(HasFeature(UI_HEADINGS));
		connect(heading, &QToolButton::toggled, this, [this](bool open) {
			panel->setVisible(open);
			heading->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
		});
		layout->addWidget(heading);
		layout->addWidget(panel);
		connect(panel, &PropertyPanel::aboutToChange, this, &PropertyEditWidget::storeForUndo);
		connect(panel, &PropertyPanel::changed, this, &PropertyEditWidget::propertiesChanged);
	}

	void PropertyEditWidget::SetHeading(const char *text)
	{
		// Only the pointer is kept, for translating again when the language changes, so the text
		// must outlive the widget, as a literal does.
		headingText = text;
		heading->setText(QCoreApplication::translate(metaObject()->className(), headingText));
	}

	void PropertyEditWidget::changeEvent(QEvent *event)
	{
		if (event->type() == QEvent::LanguageChange)
			SetHeading(headingText);
		QEditWidget::changeEvent(event);
	}

	void PropertyEditWidget::readSettings(QSettings &settings)
	{
		// The class's last name part makes the key, "SkyEditWidgetOpen" for instance; without a
		// stored value the panel is open.
		heading->setChecked(settings.value(QString::fromUtf8(metaObject()->className()).section(QStringLiteral("::"), -1) + QStringLiteral("Open"), true).toBool());
	}

	void PropertyEditWidget::writeSettings(QSettings &settings) const
	{
		settings.setValue(QString::fromUtf8(metaObject()->className()).section(QStringLiteral("::"), -1) + QStringLiteral("Open"), heading->isChecked());
	}

	void PropertyEditWidget::SetShowInterpolationControls(bool show)
	{
		// Takes effect at the next Bind; the controls already made stay as they are.
		showInterpolation = show;
	}

	void PropertyEditWidget::Bind(std::vector<PropertyBinding> bindings)
	{
		if (!showInterpolation)
			bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
										  [](const PropertyBinding &b) {
											  return b.name.contains(QStringLiteral("Interpolation"), Qt::CaseInsensitive) ||
													 b.name.contains(QStringLiteral("Subdivision"), Qt::CaseInsensitive);
										  }),
						   bindings.end());
		heading->setVisible(HasFeature(UI_HEADINGS));
		panel->SetBindings(std::move(bindings));
	}

	void PropertyEditWidget::UpdateControlsFromData()
	{
		panel->Refresh();
	}
}
