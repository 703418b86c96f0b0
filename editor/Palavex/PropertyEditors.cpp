#include "editor/Palavex/PropertyEditors.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Storm.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/PropertyBindings.h"
#include "editor/Palavex/SkyTimelineWidget.h"

namespace vanto::palavex
{
	SkyEditWidget::SkyEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Sky"), "skyEditWidget", parent)
	{
		TranslateHeading();
	}

	void SkyEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindTable<sky::SkyKeyframer>(sky::SkyKeyframer::Properties(), [t]() {
			std::vector<sky::SkyKeyframer *> owners;
			if (t && t->GetSkyKeyframer())
				owners.push_back(t->GetSkyKeyframer());
			return owners;
		}));
	}

	CloudLayerEditWidget::CloudLayerEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Cloud layer"), "cloudLayerEditWidget", parent)
	{
		TranslateHeading();
		// A layer's settings shape its keyframes' controls too.
		connect(this, &PropertyEditWidget::propertiesChanged, this, &CloudLayerEditWidget::updateCloudKeyframeControls);
	}

	void CloudLayerEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindTable<clouds::CloudKeyframer>(clouds::CloudKeyframer::Properties(), [this]() {
			std::vector<clouds::CloudKeyframer *> owners;
			if (timeline && index >= 0 && index < int(timeline->GetCloudKeyframers().size()))
				owners.push_back(timeline->GetCloudKeyframers()[size_t(index)]);
			return owners;
		}));
	}

	void CloudLayerEditWidget::setIndex(int i)
	{
		index = i;
		SetHeading(index == 1 ? QT_TR_NOOP("2D cloud layer") : QT_TR_NOOP("Cloud layer"));
		UpdateControlsFromData();
	}

	KeyframeEditWidget::KeyframeEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Sky keyframes"), "keyframeEditWidget", parent)
	{
		TranslateHeading();
	}

	void KeyframeEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindTable<sky::SkyKeyframe>(sky::SkyKeyframe::Properties(), [t]() {
			return t ? t->SelectedSkyKeyframes() : std::vector<sky::SkyKeyframe *>();
		}));
	}

	CloudKeyframeEditWidget::CloudKeyframeEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Cloud keyframes"), "cloudKeyframeEditWidget", parent)
	{
		TranslateHeading();
	}

	void CloudKeyframeEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindTable<clouds::CloudKeyframe>(clouds::CloudKeyframe::Properties(), [t]() {
			return t ? t->SelectedCloudKeyframes() : std::vector<clouds::CloudKeyframe *>();
		}));
	}

	LightningWidget::LightningWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Storm"), "lightningWidget", parent)
	{
		TranslateHeading();
	}

	void LightningWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindTable<clouds::Storm>(clouds::Storm::Properties(), [t]() {
			std::vector<clouds::Storm *> owners;
			if (clouds::Storm *s = t ? t->SelectedStorm() : nullptr)
				owners.push_back(s);
			return owners;
		}));
	}
}
