#pragma once
// The editors of the timeline's selection, each generated from its owner's
// property table: the sky keyframer's own settings, a cloud layer's, the
// selected sky keyframes, the selected cloud keyframes and the selected storm.
#include "editor/Palavex/PropertyEditWidget.h"

namespace vanto::palavex
{
	class SkyEditWidget : public PropertyEditWidget
	{
		Q_OBJECT
	public:
		explicit SkyEditWidget(QWidget *parent = nullptr);
		void SetSkyTimelineWidget(SkyTimelineWidget *timeline) override;
	};

	class CloudLayerEditWidget : public PropertyEditWidget
	{
		Q_OBJECT
	public:
		explicit CloudLayerEditWidget(QWidget *parent = nullptr);
		void SetSkyTimelineWidget(SkyTimelineWidget *timeline) override;
		// The cloud layer edited: an index into the timeline's layers; negative for none.
		void setIndex(int index);
		int getIndex() const { return index; }

	signals:
		void updateCloudKeyframeControls();

	private:
		int index = -1;
	};

	class KeyframeEditWidget : public PropertyEditWidget
	{
		Q_OBJECT
	public:
		explicit KeyframeEditWidget(QWidget *parent = nullptr);
		void SetSkyTimelineWidget(SkyTimelineWidget *timeline) override;
	};

	class CloudKeyframeEditWidget : public PropertyEditWidget
	{
		Q_OBJECT
	public:
		explicit CloudKeyframeEditWidget(QWidget *parent = nullptr);
		void SetSkyTimelineWidget(SkyTimelineWidget *timeline) override;
	};

	class LightningWidget : public PropertyEditWidget
	{
		Q_OBJECT
	public:
		explicit LightningWidget(QWidget *parent = nullptr);
		void SetSkyTimelineWidget(SkyTimelineWidget *timeline) override;
	};
}
