#pragma once
// A property panel under a heading that folds it away: the base of the sky,
// cloud-layer, keyframe, cloud-keyframe and lightning editors. Each edit is
// announced with storeForUndo() before and propertiesChanged() after.
#include "editor/Palavex/PropertyPanel.h"
#include "editor/Palavex/QEditWidget.h"

class QSettings;
class QToolButton;

namespace vanto::palavex
{
	class PropertyEditWidget : public QEditWidget
	{
		Q_OBJECT
	public:
		// heading: the untranslated text, translated in the class's own context
		// once the derived constructor calls TranslateHeading; objectName: the
		// widget's object name.
		PropertyEditWidget(const char *heading, const char *objectName, QWidget *parent);

		PropertyPanel *Panel() const { return panel; }
		// The heading's folded state, under the widget's class name at the top level.
		void readSettings(QSettings &settings);
		void writeSettings(QSettings &settings) const;
		// Shows or hides the properties that steer interpolation between keyframes.
		void SetShowInterpolationControls(bool show);

	signals:
		void storeForUndo();
		void propertiesChanged();

	public slots:
		void UpdateControlsFromData() override;

	protected:
		// Sets the bindings, leaving out the interpolation controls when they are hidden.
		void Bind(std::vector<PropertyBinding> bindings);
		void SetHeading(const char *text);
		// Shows the heading given to the constructor, translated in the context
		// of the class made (not yet known while the base is made).
		void TranslateHeading() { SetHeading(headingText); }
		void changeEvent(QEvent *event) override;

	private:
		QToolButton *heading;
		const char *headingText;
		PropertyPanel *panel;
		bool showInterpolation = true;
	};
}
