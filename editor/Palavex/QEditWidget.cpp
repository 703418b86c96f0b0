/*
 * Holds one set of feature flags for the whole process, with the low sixteen bits on until
 * setUIFeatures replaces them, and refreshes on a timeline change.
 */
#include "editor/Palavex/QEditWidget.h"

namespace vanto::palavex
{
	namespace
	{
		unsigned &Features()
		{
			static unsigned features = 0xFFFFu;
			return features;
		}
	}

	QEditWidget::QEditWidget(QWidget *parent) : QFrame(parent)
	{
	}

	void QEditWidget::setUIFeatures(unsigned features)
	{
		Features() = features;
	}

	unsigned QEditWidget::UIFeatures()
	{
		return Features();
	}

	void QEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		UpdateControlsFromData();
	}

	void QEditWidget::UpdateControlsFromData()
	{
	}
}
