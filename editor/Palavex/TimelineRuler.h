#pragma once
// The timeline's ruler: where its ticks go and which carry a time. Labelled
// ticks are a whole number of minutes apart (15 minutes to a day, the fewest
// that leave room for a label between two), each label centred on its tick,
// so every long tick has its time and no two labels touch.
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QFontMetrics;

namespace vanto::palavex
{
	struct RulerTick
	{
		int x;
		bool labelled;
	};
	struct RulerLabel
	{
		QRect rect;
		QString text;
	};
	struct RulerMarks
	{
		std::vector<RulerTick> ticks;
		std::vector<RulerLabel> labels;
		int minutesApart = 0; // between labelled ticks
	};

	// The widest time label ("00:00" in the font's widest digit).
	int WidestRulerLabel(const QFontMetrics &metrics);

	// Marks for the days from viewStart to viewEnd, drawn from x = left to
	// right by xOf (a time of day to x): ticks within left and right, labels
	// of the given rectangle's top and height kept within 0 and limit.
	RulerMarks LayOutRuler(float viewStart, float viewEnd, int left, int right, int limit, const QFontMetrics &metrics,
						   const std::function<int(float)> &xOf, int top, int height);
}
