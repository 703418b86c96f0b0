#include "editor/Palavex/PropertyEditors.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Storm.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/PropertyBindings.h"
#include "editor/Palavex/SkyTimelineWidget.h"

#include <algorithm>

namespace vanto::palavex
{
	namespace
	{
		// Owner's property table bound to the owners the timeline gives; none
		// while there is no timeline.
		template <typename Owner, typename Owners>
		std::vector<PropertyBinding> BindOwners(SkyTimelineWidget *timeline, Owners owners)
		{
			return BindTable<Owner>(Owner::Properties(), [timeline, owners]() {
				return timeline ? owners(*timeline) : std::vector<Owner *>();
			});
		}

		// A keyframe's settings that its automatic flags overwrite, with the flag.
		struct Overwritten
		{
			const char *name, *flag;
		};
		constexpr Overwritten SkyKeyframeOverwritten[] = {
			{"SunElevation", "AutomaticSunPosition"},  {"SunAzimuth", "AutomaticSunPosition"}, {"MoonElevation", "AutomaticMoonPosition"},
			{"MoonAzimuth", "AutomaticMoonPosition"}, {"MieRed", "AutoMie"},				   {"MieGreen", "AutoMie"},
			{"MieBlue", "AutoMie"},
		};

		// Each overwritten setting can be edited only while its flag is off.
		void EditableUnlessFlagged(std::vector<PropertyBinding> &bindings)
		{
			auto find = [&](const char *name) {
				return std::find_if(bindings.begin(), bindings.end(), [name](const PropertyBinding &b) { return b.name == QLatin1String(name); });
			};
			for (const Overwritten &o : SkyKeyframeOverwritten)
			{
				const auto setting = find(o.name), flag = find(o.flag);
				if (setting == bindings.end() || flag == bindings.end())
					continue;
				setting->editable = [get = flag->get]() {
					double on = 0.0;
					return !get(on) || on == 0.0;
				};
			}
		}

		template <typename Owner>
		std::vector<Owner *> OneOrNone(Owner *owner)
		{
			return owner ? std::vector<Owner *>{owner} : std::vector<Owner *>();
		}
	}

	SkyEditWidget::SkyEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Sky"), "skyEditWidget", parent)
	{
		TranslateHeading();
	}

	void SkyEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindOwners<sky::SkyKeyframer>(t, [](const SkyTimelineWidget &w) { return OneOrNone(w.GetSkyKeyframer()); }));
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
		auto layer = [this, t]() -> clouds::CloudKeyframer * {
			const bool inRange = t && index >= 0 && index < int(t->GetCloudKeyframers().size());
			return inRange ? t->GetCloudKeyframers()[size_t(index)] : nullptr;
		};
		std::vector<PropertyBinding> bindings = BindOwners<clouds::CloudKeyframer>(t, [layer](const SkyTimelineWidget &) { return OneOrNone(layer()); });
		// The width is each keyframe's: a layer without keyframes answers 0,
		// but its first keyframe takes the template's width, so that is shown,
		// greyed as there is nothing to set it on.
		for (PropertyBinding &b : bindings)
		{
			// The grid keeps its sizes to powers of two.
			b.powersOfTwo =
				b.name == QLatin1String("GridWidth") || b.name == QLatin1String("GridHeight") || b.name == QLatin1String("NoiseResolution");
			if (b.name == QLatin1String("CloudWidth"))
			{
				b.get = [layer, get = b.get](double &value) {
					const clouds::CloudKeyframer *l = layer();
					if (!l || l->GetNumKeyframes() > 0)
						return get(value);
					value = double(l->GetDefaultFloat("CloudWidth"));
					return true;
				};
				b.editable = [layer]() {
					const clouds::CloudKeyframer *l = layer();
					return l && l->GetNumKeyframes() > 0;
				};
			}
		}
		Bind(std::move(bindings));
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
		std::vector<PropertyBinding> bindings = BindOwners<sky::SkyKeyframe>(t, [](const SkyTimelineWidget &w) { return w.SelectedSkyKeyframes(); });
		EditableUnlessFlagged(bindings);
		// A keyframer that links them keeps each keyframe's daytime at its time.
		for (PropertyBinding &b : bindings)
			if (b.name == QLatin1String("daytime"))
				b.editable = [t]() { return !t || !t->GetSkyKeyframer() || !t->GetSkyKeyframer()->GetLinkKeyframeTimeAndDaytime(); };
		Bind(std::move(bindings));
	}

	CloudKeyframeEditWidget::CloudKeyframeEditWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Cloud keyframes"), "cloudKeyframeEditWidget", parent)
	{
		TranslateHeading();
	}

	void CloudKeyframeEditWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		timeline = t;
		Bind(BindOwners<clouds::CloudKeyframe>(t, [](const SkyTimelineWidget &w) { return w.SelectedCloudKeyframes(); }));
	}

	LightningWidget::LightningWidget(QWidget *parent) : PropertyEditWidget(QT_TR_NOOP("Storm"), "lightningWidget", parent)
	{
		TranslateHeading();
	}

	void LightningWidget::SetSkyTimelineWidget(SkyTimelineWidget *t)
	{
		// A storm dragged along the timeline changes its start and end.
		if (timeline)
			disconnect(timeline, &SkyTimelineWidget::propertiesChanged, this, &PropertyEditWidget::UpdateControlsFromData);
		if (t)
			connect(t, &SkyTimelineWidget::propertiesChanged, this, &PropertyEditWidget::UpdateControlsFromData);
		timeline = t;
		Bind(BindOwners<clouds::Storm>(t, [](const SkyTimelineWidget &w) { return OneOrNone(w.SelectedStorm()); }));
	}
}
