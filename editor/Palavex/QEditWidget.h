#pragma once
// The base of the editor's property panels: a frame that knows the timeline
// whose selection it edits and re-reads its values on demand.
#include <QFrame>

namespace vanto::palavex
{
	class SkyTimelineWidget;

	// What the panels show; the host's editor chooses with setUIFeatures.
	enum UIFeature : unsigned
	{
		UI_TOOLTIPS = 0x0001,		 // each control explains its property
		UI_UNITS = 0x0002,			 // values carry their units
		UI_RANGES = 0x0004,			 // tooltips give the allowed range
		UI_ADVANCED = 0x0008,		 // properties the sequence text does not keep
		UI_HEADINGS = 0x0010,		 // each panel has a heading
		UI_NAMES = 0x0020,			 // labels give the property's own name, not words
		UI_TIMELINE_EDIT = 0x0040,	 // keyframes can be added, moved and deleted on the timeline
		UI_COLOUR_STRIP = 0x0080	 // the timeline shows the sky's colour over the day
	};

	class QEditWidget : public QFrame
	{
		Q_OBJECT
	public:
		explicit QEditWidget(QWidget *parent = nullptr);

		static void setUIFeatures(unsigned features);
		static unsigned UIFeatures();
		static bool HasFeature(UIFeature feature) { return (UIFeatures() & feature) != 0; }

		virtual void SetSkyTimelineWidget(SkyTimelineWidget *timeline);
		SkyTimelineWidget *GetSkyTimelineWidget() const { return timeline; }

	public slots:
		virtual void UpdateControlsFromData();

	protected:
		SkyTimelineWidget *timeline = nullptr;
	};
}
