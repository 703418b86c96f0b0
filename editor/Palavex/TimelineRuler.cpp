#include "editor/Palavex/TimelineRuler.h"

#include <QFontMetrics>

#include <algorithm>
#include <limits>

namespace vanto::palavex
{
	namespace
	{
		constexpr int MinutesPerDay = 24 * 60;
		// Labelled ticks are one of these apart.
		constexpr int LabelMinutes[] = {15, 30, 60, 120, 180, 360, 720, MinutesPerDay};
		// Room left between two labels.
		constexpr int LabelGap = 8;
		// A span of this many hours or less shows its quarter hours.
		constexpr float QuarterHours = 4.0f;
	}

	int WidestRulerLabel(const QFontMetrics &metrics)
	{
		QChar widest = QLatin1Char('0');
		for (char digit = '0'; digit <= '9'; digit++)
			if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
				widest = QLatin1Char(digit);
		return metrics.horizontalAdvance(QString(2, widest) + QLatin1Char(':') + QString(2, widest));
	}

	RulerMarks LayOutRuler(float viewStart, float viewEnd, int left, int right, int limit, const QFontMetrics &metrics,
						   const std::function<int(float)> &xOf, int top, int height)
	{
		RulerMarks marks;
		const float minutesShown = std::max((viewEnd - viewStart) * float(MinutesPerDay), 1.0f);
		const float pixelsPerMinute = float(right - left) / minutesShown;
		const int room = WidestRulerLabel(metrics) + LabelGap;
		marks.minutesApart = MinutesPerDay;
		for (int minutes : LabelMinutes)
			if (float(minutes) * pixelsPerMinute >= float(room))
			{
				marks.minutesApart = minutes;
				break;
			}
		const bool quarters = minutesShown <= QuarterHours * 60.0f;
		int lastRight = std::numeric_limits<int>::min() / 2;
		for (int minute = 0; minute <= MinutesPerDay; minute += 15)
		{
			const bool labelled = minute % marks.minutesApart == 0;
			if (!labelled && !quarters && minute % 60 != 0)
				continue;
			const int x = xOf(float(minute) / float(MinutesPerDay));
			if (x < left || x > right)
				continue;
			RulerTick tick{x, false};
			if (labelled)
			{
				// A label that would leave the widget or touch the last one
				// (in a view too narrow for even a day apart) is left out, and
				// its tick is a short one.
				const QString text = QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
				const int width = metrics.horizontalAdvance(text);
				const QRect rect(x - width / 2, top, width, height);
				if (rect.left() >= 0 && rect.right() < limit && rect.left() >= lastRight + LabelGap / 2)
				{
					marks.labels.push_back({rect, text});
					lastRight = rect.right() + 1;
					tick.labelled = true;
				}
			}
			marks.ticks.push_back(tick);
		}
		return marks;
	}
}
