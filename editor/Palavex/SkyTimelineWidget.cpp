/*
 * Paints a day as rows of keyframes and storms above an hour ruler, and turns mouse, wheel and key
 * input into edits of the keyframers it points to. Times are fractions of a day; XOf and TimeAt
 * convert them to and from pixels through the visible range, so painting, hit tests and dragging
 * agree. A press chooses a drag mode, moves carry it out, and the release sorts moved keyframes
 * and announces the change. Edits emit storeForUndo before touching data and propertiesChanged
 * afterwards. Keyframes are selected by unique id, which survives sorting.
 */
#include "editor/Palavex/SkyTimelineWidget.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Sky/SkyKeyframer.h"
#include "editor/Palavex/QEditWidget.h"
#include "editor/Palavex/SkyColours.h"
#include "editor/Palavex/TimelineRuler.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vanto::palavex
{
	namespace
	{
		constexpr int MinLabelWidth = 96;
		constexpr int StripHeight = 14;
		constexpr int RowHeight = 22;
		constexpr int RulerHeight = 24;
		constexpr int MinRightMargin = 8;
		constexpr int KeyframeRadius = 6;
		constexpr int DragThreshold = 3;
		constexpr float SmallestSpan = 1.0f / 96.0f;	// a quarter of an hour
		constexpr int ColourSamples = 96;

		const QColor Background(45, 45, 48), RowShade(56, 56, 60), Label(220, 220, 220), Keyframe(230, 180, 60),
			SelectedKeyframe(255, 255, 255), Marker(220, 40, 40), Handle(150, 150, 150), StormFill(90, 110, 200, 170);
	}

	SkyTimelineWidget::SkyTimelineWidget(QWidget *parent) : QWidget(parent)
	{
		setObjectName(QStringLiteral("skyTimelineWidget"));
		setFocusPolicy(Qt::ClickFocus);
		setMouseTracking(false);
		// The order of these calls matters: RetranslateActions gives the texts by position in the
		// widget's list of actions.
		auto addAction = [this](auto slot) {
			auto *action = new QAction(this);
			connect(action, &QAction::triggered, this, slot);
			QWidget::addAction(action);
		};
		addAction([this]() { AddKeyframeAt(SkyRow, contextTime); });
		addAction([this]() {
			// With no cloud layer selected, a negative layer becomes 0 and the keyframe goes to
			// the first one.
			if (!cloudKeyframers.empty())
				AddKeyframeAt(std::max(0, getSelectedCloudLayer()), contextTime);
		});
		addAction([this]() { AddStormAtCursor(); });
		addAction([this]() { DeleteSelected(); });
		RetranslateActions();
	}

	void SkyTimelineWidget::RetranslateActions()
	{
		const QString texts[] = {tr("Add sky keyframe"), tr("Add cloud keyframe"), tr("Add storm"), tr("Delete selected")};
		const QList<QAction *> all = actions();
		// Stops after four, so actions added to the widget later keep their own texts.
		for (int i = 0; i < all.size() && i < 4; i++)
			all[i]->setText(texts[i]);
	}

	void SkyTimelineWidget::changeEvent(QEvent *event)
	{
		if (event->type() == QEvent::LanguageChange)
		{
			// Row names are translated as they are painted, so a repaint is enough for them.
			RetranslateActions();
			update();
		}
		QWidget::changeEvent(event);
	}

	void SkyTimelineWidget::SetEnvironment(clouds::Environment *e)
	{
		environment = e;
		update();
	}

	void SkyTimelineWidget::SetSkyKeyframer(sky::SkyKeyframer *k)
	{
		skyKeyframer = k;
		// The ids belong to the previous keyframer and could match unrelated keyframes of the new
		// one.
		selectedSky.clear();
		RecomputeColours();
		update();
	}

	// Null and repeated keyframers are ignored. The two vectors must grow and shrink together:
	// selectedClouds[i] holds ids of cloudKeyframers[i], and loops over the one index the other
	// without a check.
	void SkyTimelineWidget::AddCloudKeyframer(clouds::CloudKeyframer *k)
	{
		if (!k || std::find(cloudKeyframers.begin(), cloudKeyframers.end(), k) != cloudKeyframers.end())
			return;
		cloudKeyframers.push_back(k);
		selectedClouds.emplace_back();
		updateGeometry();
		update();
	}

	void SkyTimelineWidget::ClearCloudKeyframers()
	{
		cloudKeyframers.clear();
		selectedClouds.clear();
		if (selectedRow >= 0)
			selectedRow = NoRow;
		selectedStorm = -1;
		updateGeometry();
		update();
	}

	void SkyTimelineWidget::SetPresetsPath(const char *path)
	{
		presetsPath = QString::fromUtf8(path ? path : "");
	}

	void SkyTimelineWidget::UpdateControlsFromData()
	{
		PruneSelection();
		RecomputeColours();
		update();
	}

	// Drops whatever the selection names that no longer exists, after data has changed outside the
	// widget. It emits no selectionChanged.
	void SkyTimelineWidget::PruneSelection()
	{
		for (auto it = selectedSky.begin(); it != selectedSky.end();)
			it = skyKeyframer && skyKeyframer->GetKeyframeByUniqueId(*it) ? std::next(it) : selectedSky.erase(it);
		for (size_t layer = 0; layer < selectedClouds.size(); layer++)
			for (auto it = selectedClouds[layer].begin(); it != selectedClouds[layer].end();)
				it = cloudKeyframers[layer]->GetKeyframeByUniqueId(*it) ? std::next(it) : selectedClouds[layer].erase(it);
		if (selectedStorm >= 0 && (cloudKeyframers.empty() || selectedStorm >= cloudKeyframers[0]->GetNumStorms()))
			selectedStorm = -1;
		// The size is cast to int because the rows above the clouds are negative, and an unsigned
		// comparison would make them huge.
		if (selectedRow >= int(cloudKeyframers.size()))
			selectedRow = NoRow;
	}

	// Ids are resolved anew at each call, so an id whose keyframe has gone is left out rather than
	// giving a stale pointer.
	std::vector<sky::SkyKeyframe *> SkyTimelineWidget::SelectedSkyKeyframes() const
	{
		std::vector<sky::SkyKeyframe *> out;
		if (skyKeyframer)
			for (int uid : selectedSky)
				if (auto *k = dynamic_cast<sky::SkyKeyframe *>(skyKeyframer->GetKeyframeByUniqueId(uid)))
					out.push_back(k);
		return out;
	}

	std::vector<clouds::CloudKeyframe *> SkyTimelineWidget::SelectedCloudKeyframes() const
	{
		std::vector<clouds::CloudKeyframe *> out;
		for (size_t layer = 0; layer < selectedClouds.size(); layer++)
			for (int uid : selectedClouds[layer])
				if (auto *k = dynamic_cast<clouds::CloudKeyframe *>(cloudKeyframers[layer]->GetKeyframeByUniqueId(uid)))
					out.push_back(k);
		return out;
	}

	// Storms are read from and written to the first cloud layer alone, so an index is enough to
	// name one.
	clouds::Storm *SkyTimelineWidget::SelectedStorm() const
	{
		return selectedStorm >= 0 && !cloudKeyframers.empty() ? cloudKeyframers[0]->GetStorm(selectedStorm) : nullptr;
	}

	clouds::CloudKeyframer *SkyTimelineWidget::SelectedCloudKeyframer() const
	{
		const int layer = getSelectedCloudLayer();
		return layer >= 0 && layer < int(cloudKeyframers.size()) ? cloudKeyframers[size_t(layer)] : nullptr;
	}

	void SkyTimelineWidget::ClearSelection()
	{
		selectedSky.clear();
		for (auto &s : selectedClouds)
			s.clear();
		selectedRow = NoRow;
		selectedStorm = -1;
	}

	// A row, a storm and a set of keyframes replace one another as the selection. An unknown row
	// leaves nothing selected, and the signal is still sent.
	void SkyTimelineWidget::SelectRow(int row)
	{
		ClearSelection();
		if (row == SkyRow || (row >= 0 && row < int(cloudKeyframers.size())))
			selectedRow = row;
		update();
		emit selectionChanged();
	}

	void SkyTimelineWidget::SelectKeyframe(int row, int uniqueId, bool add)
	{
		// Adding keeps the keyframes already selected, in other rows too, but a selected row or
		// storm still gives way.
		if (!add)
			ClearSelection();
		selectedRow = NoRow;
		selectedStorm = -1;
		if (row == SkyRow)
			selectedSky.insert(uniqueId);
		else if (row >= 0 && row < int(selectedClouds.size()))
			selectedClouds[size_t(row)].insert(uniqueId);
		update();
		emit selectionChanged();
	}

	void SkyTimelineWidget::SelectStorm(int index)
	{
		ClearSelection();
		if (!cloudKeyframers.empty() && index >= 0 && index < cloudKeyframers[0]->GetNumStorms())
			selectedStorm = index;
		update();
		emit selectionChanged();
	}

	bool SkyTimelineWidget::IsSelected(int row, int uniqueId) const
	{
		if (row == SkyRow)
			return selectedSky.count(uniqueId) != 0;
		return row >= 0 && row < int(selectedClouds.size()) && selectedClouds[size_t(row)].count(uniqueId) != 0;
	}

	void SkyTimelineWidget::SetTime(float time)
	{
		if (!skyKeyframer)
			return;
		skyKeyframer->SetTime(std::clamp(time, 0.0f, 1.0f));
		update();
		emit timeChanged();
	}

	float SkyTimelineWidget::GetTime() const
	{
		return skyKeyframer ? skyKeyframer->GetTime() : 0.0f;
	}

	// Row -1 lies right under the strip: with a strip of 14 and rows of 22 pixels, row -1 starts
	// at 14, row 0 at 36 and row 1 at 58.
	int SkyTimelineWidget::RowTop(int row) const
	{
		return StripHeight + (row + 1) * RowHeight;
	}

	// The last row is RowCount() - 2, so the first value is its bottom edge. The ruler keeps to
	// the bottom of the widget but never climbs over the rows.
	int SkyTimelineWidget::RulerTop() const
	{
		return std::max(RowTop(RowCount() - 1), height() - RulerHeight);
	}

	int SkyTimelineWidget::RowAt(int y) const
	{
		// The strip needs its own test because integer division rounds towards zero: y = 10 would
		// give -4 / 22 = 0 and so row -1.
		if (y < StripHeight || y >= RulerTop())
			return NoRow - 1;
		const int row = (y - StripHeight) / RowHeight - 1;
		return row < RowCount() - 1 ? row : NoRow - 1;
	}

	QString SkyTimelineWidget::RowName(int row) const
	{
		if (row >= 0 && row < int(cloudKeyframers.size()))
			return row == 0 ? tr("Clouds") : tr("2D Clouds");
		return row == StormRow() ? tr("Storms") : tr("Sky");
	}

	int SkyTimelineWidget::LabelWidth() const
	{
		// Wide enough for the longest row name in the language shown.
		int widest = 0;
		for (int row = SkyRow; row < RowCount() - 1; row++)
			widest = std::max(widest, fontMetrics().horizontalAdvance(RowName(row)));
		return std::max(MinLabelWidth, widest + 14);
	}

	int SkyTimelineWidget::RightMargin() const
	{
		// Room for half the label of a time at the right end (24:00).
		return std::max(MinRightMargin, WidestRulerLabel(fontMetrics()) / 2 + 2);
	}

	// With 480 pixels between the margins and a view from 0.25 to 0.75, time 0.5 lies 240 pixels
	// right of the labels. Times outside the view give positions outside that area, which callers
	// clip or skip. The smallest span keeps the division away from zero.
	int SkyTimelineWidget::XOf(float time) const
	{
		const float span = std::max(viewEnd - viewStart, SmallestSpan);
		return LabelWidth() + int(std::lround((time - viewStart) / span * float(width() - LabelWidth() - RightMargin())));
	}

	// The inverse of XOf, up to rounding. The result is not clamped, so a pointer over the labels
	// can give a time before the view; callers clamp where they need a time of the day.
	float SkyTimelineWidget::TimeAt(int x) const
	{
		const float span = std::max(viewEnd - viewStart, SmallestSpan);
		return viewStart + float(x - LabelWidth()) / float(std::max(1, width() - LabelWidth() - RightMargin())) * span;
	}

	RulerMarks SkyTimelineWidget::Ruler() const
	{
		const auto xOf = [this](float time) { return XOf(time); };
		// The labels start 8 pixels below the ruler's top, which leaves room for the longest ticks
		// paintEvent draws.
		return LayOutRuler(viewStart, viewEnd, LabelWidth(), width() - RightMargin(), width(), fontMetrics(), xOf, RulerTop() + 8, RulerHeight - 8);
	}

	QPoint SkyTimelineWidget::PositionOf(int row, float time) const
	{
		return {XOf(time), RowTop(row) + RowHeight / 2};
	}

	QPoint SkyTimelineWidget::MarkerHandle() const
	{
		return {XOf(GetTime()), RulerTop() + RulerHeight / 2};
	}

	sky::BaseKeyframer *SkyTimelineWidget::RowKeyframer(int row) const
	{
		if (row == SkyRow)
			return skyKeyframer;
		return row >= 0 && row < int(cloudKeyframers.size()) ? cloudKeyframers[size_t(row)] : nullptr;
	}

	// Gives copies of ids and times, so callers hold no keyframe pointers. A row without a
	// keyframer, such as the storms, gives an empty list.
	std::vector<std::pair<int, float>> SkyTimelineWidget::KeyframesOfRow(int row) const
	{
		std::vector<std::pair<int, float>> out;
		const sky::BaseKeyframer *k = RowKeyframer(row);
		if (!k)
			return out;
		for (int i = 0; i < k->GetNumKeyframes(); i++)
			if (const sky::BaseKeyframe *f = k->GetKeyframe(i))
				out.emplace_back(f->uniqueId, f->time);
		return out;
	}

	// Within the row, only the horizontal distance counts, up to 8 pixels. Of keyframes equally
	// near, the last one wins, which is also the one painted on top.
	bool SkyTimelineWidget::HitKeyframe(const QPoint &p, KeyframeRef &hit) const
	{
		const int row = RowAt(p.y());
		if (row < SkyRow || row >= int(cloudKeyframers.size()) || p.x() < LabelWidth())
			return false;
		int best = KeyframeRadius + 2;
		bool found = false;
		for (const auto &[uid, time] : KeyframesOfRow(row))
		{
			const int d = std::abs(XOf(time) - p.x());
			if (d <= best)
			{
				best = d;
				hit = {row, uid};
				found = true;
			}
		}
		return found;
	}

	// Where storms overlap, the one with the lowest index is hit.
	int SkyTimelineWidget::HitStorm(const QPoint &p) const
	{
		if (cloudKeyframers.empty() || RowAt(p.y()) != StormRow() || p.x() < LabelWidth())
			return -1;
		const float t = TimeAt(p.x());
		clouds::CloudKeyframer *k = cloudKeyframers[0];
		for (int i = 0; i < k->GetNumStorms(); i++)
			if (const clouds::Storm *s = k->GetStorm(i); s && t >= s->start_time && t <= s->end_time)
				return i;
		return -1;
	}

	// An empty list means no strip: paintEvent then leaves the background there. The signal is
	// sent only when colours were computed.
	void SkyTimelineWidget::RecomputeColours()
	{
		colours.clear();
		if (!skyKeyframer || !QEditWidget::HasFeature(UI_COLOUR_STRIP))
			return;
		colours = SkyColoursOverTheDay(*skyKeyframer, ColourSamples);
		emit generateColours(0u);
	}

	void SkyTimelineWidget::paintEvent(QPaintEvent *)
	{
		QPainter painter(this);
		painter.fillRect(rect(), Background);
		const int right = width() - RightMargin();

		// The sky's colour over the day.
		if (!colours.empty())
		{
			for (size_t i = 0; i < colours.size(); i++)
			{
				// Neighbouring samples share an edge, since the end of one is the start of the
				// next, so rounding leaves no gaps between them.
				const float t0 = float(i) / float(colours.size()), t1 = float(i + 1) / float(colours.size());
				const int x0 = std::max(XOf(t0), LabelWidth()), x1 = std::min(XOf(t1), right);
				if (x1 > x0)
					painter.fillRect(QRect(x0, 0, x1 - x0, StripHeight), colours[i]);
			}
		}

		// Rows with their labels and keyframes.
		for (int row = SkyRow; row < RowCount() - 1; row++)
		{
			const QRect band(0, RowTop(row), width(), RowHeight);
			const bool rowSelected = row == selectedRow;
			painter.fillRect(band.adjusted(0, 1, 0, -1), rowSelected ? RowShade.lighter(140) : RowShade);
			const QString name = RowName(row);
			painter.setPen(Label);
			painter.drawText(QRect(6, band.top(), LabelWidth() - 8, RowHeight), Qt::AlignVCenter | Qt::AlignLeft, name);

			// When zoomed in, keyframes and storms can lie outside the view; without the clip they
			// would be painted over the labels.
			painter.setClipRect(QRect(LabelWidth(), band.top(), right - LabelWidth(), RowHeight));
			if (row == StormRow() && !cloudKeyframers.empty())
			{
				clouds::CloudKeyframer *k = cloudKeyframers[0];
				for (int i = 0; i < k->GetNumStorms(); i++)
				{
					const clouds::Storm *s = k->GetStorm(i);
					if (!s)
						continue;
					const QRect span(QPoint(XOf(s->start_time), band.top() + 4), QPoint(XOf(s->end_time), band.bottom() - 4));
					painter.fillRect(span, StormFill);
					painter.setPen(i == selectedStorm ? SelectedKeyframe : StormFill.lighter(150));
					painter.setBrush(Qt::NoBrush);
					painter.drawRect(span);
				}
			}
			else
			{
				painter.setRenderHint(QPainter::Antialiasing, true);
				for (const auto &[uid, time] : KeyframesOfRow(row))
				{
					const QPoint c = PositionOf(row, time);
					const QPolygon diamond({QPoint(c.x(), c.y() - KeyframeRadius), QPoint(c.x() + KeyframeRadius, c.y()),
											QPoint(c.x(), c.y() + KeyframeRadius), QPoint(c.x() - KeyframeRadius, c.y())});
					const bool selected = IsSelected(row, uid);
					painter.setBrush(selected ? SelectedKeyframe : Keyframe);
					painter.setPen(selected ? Keyframe : Keyframe.darker(160));
					painter.drawPolygon(diamond);
				}
				painter.setRenderHint(QPainter::Antialiasing, false);
			}
			// The clip must go before the next row, whose band and label lie partly outside it.
			painter.setClipping(false);
		}

		// The hours along the bottom.
		const int ruler = RulerTop();
		painter.fillRect(QRect(0, ruler, width(), height() - ruler), RowShade.darker(120));
		painter.setPen(Label);
		const RulerMarks marks = Ruler();
		for (const RulerTick &tick : marks.ticks)
			painter.drawLine(tick.x, ruler, tick.x, ruler + (tick.labelled ? 8 : 4));
		for (const RulerLabel &label : marks.labels)
			painter.drawText(label.rect, Qt::AlignCenter, label.text);

		// The current time: a red line over the rows with a grey handle on the ruler.
		if (skyKeyframer)
		{
			const int x = XOf(GetTime());
			// Outside the view the marker is left out, not pinned to an edge.
			if (x >= LabelWidth() && x <= right)
			{
				painter.setPen(QPen(Marker, 2));
				painter.drawLine(x, 0, x, ruler);
				painter.fillRect(QRect(x - 5, ruler + 2, 10, RulerHeight - 4), Handle);
			}
		}

		if (drag == Drag::Box && dragMoved)
		{
			painter.setPen(QPen(SelectedKeyframe, 1, Qt::DashLine));
			painter.setBrush(Qt::NoBrush);
			painter.drawRect(QRect(pressPoint, lastPoint).normalized());
		}
	}

	void SkyTimelineWidget::mousePressEvent(QMouseEvent *event)
	{
		pressPoint = lastPoint = event->pos();
		// Set for any button, before the others return, so that the add actions work at the time
		// last pressed, including by a right click.
		contextTime = std::clamp(TimeAt(event->pos().x()), 0.0f, 1.0f);
		dragMoved = false;
		drag = Drag::None;
		if (event->button() != Qt::LeftButton)
			return;
		const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
		const QPoint p = event->pos();
		if (p.y() >= RulerTop())
		{
			// Within 6 pixels of the marker a press on the ruler drags the time; elsewhere it pans
			// the view.
			drag = std::abs(p.x() - MarkerHandle().x()) <= 6 ? Drag::Time : Drag::Pan;
			return;
		}
		if (p.x() < LabelWidth())
		{
			const int row = RowAt(p.y());
			if (row >= SkyRow && row < int(cloudKeyframers.size()))
				SelectRow(row);
			return;
		}
		KeyframeRef hit{};
		if (HitKeyframe(p, hit))
		{
			// Shift on a selected keyframe takes it out of the selection and starts no drag.
			if (shift && IsSelected(hit.row, hit.uniqueId))
			{
				(hit.row == SkyRow ? selectedSky : selectedClouds[size_t(hit.row)]).erase(hit.uniqueId);
				update();
				emit selectionChanged();
				return;
			}
			// A plain press on a selected keyframe leaves the selection alone, so that a group can
			// be dragged by any of its members.
			if (!IsSelected(hit.row, hit.uniqueId) || shift)
				SelectKeyframe(hit.row, hit.uniqueId, shift);
			drag = QEditWidget::HasFeature(UI_TIMELINE_EDIT) ? Drag::Keyframes : Drag::None;
			return;
		}
		const int storm = HitStorm(p);
		if (storm >= 0)
		{
			SelectStorm(storm);
			// The storm is fetched after SelectStorm has sent its signal, as a listener may have
			// changed the storms.
			if (const clouds::Storm *s = SelectedStorm(); s && QEditWidget::HasFeature(UI_TIMELINE_EDIT))
			{
				stormOrigin[0] = s->start_time;
				stormOrigin[1] = s->end_time;
				drag = Drag::Storm;
			}
			return;
		}
		drag = Drag::Box;
	}

	void SkyTimelineWidget::mouseMoveEvent(QMouseEvent *event)
	{
		const QPoint p = event->pos();
		// Movement under 3 pixels still counts as a click. Once past that, dragMoved stays set, so
		// the pointer can return to its start without ending the drag.
		if (!dragMoved && (p - pressPoint).manhattanLength() < DragThreshold)
			return;
		const bool first = !dragMoved;
		dragMoved = true;
		// Measured from the press, not from the last move, so rounding and clamping do not build
		// up over a drag.
		const float delta = TimeAt(p.x()) - TimeAt(pressPoint.x());
		switch (drag)
		{
		case Drag::Time:
			SetTime(TimeAt(p.x()));
			break;
		case Drag::Pan:
		{
			// Panning moves the view itself, so it works from the last point: both times are read
			// in the same view, and only their difference is used. Dragging right shows earlier
			// times.
			const float step = TimeAt(lastPoint.x()) - TimeAt(p.x());
			const float span = viewEnd - viewStart;
			// The upper bound keeps the span whole at the end of the day: a span of 0.25 starts no
			// later than 0.75.
			viewStart = std::clamp(viewStart + step, 0.0f, 1.0f - span);
			viewEnd = viewStart + span;
			update();
			break;
		}
		case Drag::Keyframes:
			// The undo signal is sent once per drag, before the first change, and the starting
			// times are recorded for the moves that follow.
			if (first)
			{
				emit storeForUndo();
				dragOrigins.clear();
				for (int uid : selectedSky)
					if (const sky::BaseKeyframe *k = skyKeyframer ? skyKeyframer->GetKeyframeByUniqueId(uid) : nullptr)
						dragOrigins.push_back({{SkyRow, uid}, k->time});
				for (size_t layer = 0; layer < selectedClouds.size(); layer++)
					for (int uid : selectedClouds[layer])
						if (const sky::BaseKeyframe *k = cloudKeyframers[layer]->GetKeyframeByUniqueId(uid))
							dragOrigins.push_back({{int(layer), uid}, k->time});
			}
			MoveSelectedKeyframes(delta);
			break;
		case Drag::Storm:
			if (clouds::Storm *s = SelectedStorm())
			{
				if (first)
					emit storeForUndo();
				// The length is kept at both ends of the day: a storm from 0.8 to 0.95 dragged by
				// 0.1 stops at 0.85 to 1.0.
				const float length = stormOrigin[1] - stormOrigin[0];
				s->start_time = std::clamp(stormOrigin[0] + delta, 0.0f, std::max(0.0f, 1.0f - length));
				s->end_time = s->start_time + length;
				update();
			}
			break;
		case Drag::Box:
			update();
			break;
		case Drag::None:
			break;
		}
		lastPoint = p;
	}

	// Each keyframe moves from its recorded time and is clamped by itself: 0.9 and 0.95 moved by
	// 0.1 both land on 1.0, and dragging back restores their spacing. The keyframes may be out of
	// order until the release sorts them, so they are found by id.
	void SkyTimelineWidget::MoveSelectedKeyframes(float delta)
	{
		for (const auto &[ref, origin] : dragOrigins)
		{
			sky::BaseKeyframer *keyframer = RowKeyframer(ref.row);
			if (sky::BaseKeyframe *k = keyframer ? keyframer->GetKeyframeByUniqueId(ref.uniqueId) : nullptr)
			{
				k->time = std::clamp(origin + delta, 0.0f, 1.0f);
				k->SetChecksum(0);
			}
		}
		update();
	}

	void SkyTimelineWidget::mouseReleaseEvent(QMouseEvent *event)
	{
		const Drag ended = drag;
		// Cleared before any signal is sent, so a listener that calls back finds no drag under
		// way.
		drag = Drag::None;
		// A click without a drag ends here, so clicking an empty part of a row leaves the
		// selection as it was.
		if (!dragMoved)
			return;
		if (ended == Drag::Keyframes)
		{
			// Sorting comes first, as the drag wrote times without reordering, and the colours and
			// listeners read the keyframers next.
			if (skyKeyframer)
				skyKeyframer->SortKeyframes();
			for (clouds::CloudKeyframer *k : cloudKeyframers)
				k->SortKeyframes();
			RecomputeColours();
			emit propertiesChanged();
		}
		else if (ended == Drag::Storm)
			emit propertiesChanged();
		else if (ended == Drag::Box)
		{
			const QRect box = QRect(pressPoint, event->pos()).normalized();
			if (!(event->modifiers() & Qt::ShiftModifier))
				ClearSelection();
			// A keyframe is taken when its centre lies in the box. Storms are not selected this
			// way.
			for (int row = SkyRow; row < int(cloudKeyframers.size()); row++)
				for (const auto &[uid, time] : KeyframesOfRow(row))
					if (box.contains(PositionOf(row, time)))
						(row == SkyRow ? selectedSky : selectedClouds[size_t(row)]).insert(uid);
			update();
			emit selectionChanged();
		}
		update();
	}

	void SkyTimelineWidget::mouseDoubleClickEvent(QMouseEvent *event)
	{
		const int row = RowAt(event->pos().y());
		if (event->pos().x() >= LabelWidth() && row >= SkyRow && row < int(cloudKeyframers.size()))
			AddKeyframeAt(row, std::clamp(TimeAt(event->pos().x()), 0.0f, 1.0f));
	}

	void SkyTimelineWidget::AddKeyframeAt(int row, float time)
	{
		if (!QEditWidget::HasFeature(UI_TIMELINE_EDIT))
			return;
		sky::BaseKeyframer *k = RowKeyframer(row);
		if (!k)
			return;
		emit storeForUndo();
		const sky::BaseKeyframe *added = k->CreateKeyframe(time);
		const bool made = added != nullptr;
		// The id is copied now because the pointer may no longer be valid after the signals below.
		const int addedId = made ? added->uniqueId : 0;
		RecomputeColours();
		emit propertiesChanged();
		// The host may have replaced every keyframe, or closed the window,
		// when it heard of the change: select the new one only if it is still there.
		if (sky::BaseKeyframer *now = RowKeyframer(row); made && now && now->GetKeyframeByUniqueId(addedId))
			SelectKeyframe(row, addedId);
	}

	void SkyTimelineWidget::AddStormAtCursor()
	{
		if (cloudKeyframers.empty() || !QEditWidget::HasFeature(UI_TIMELINE_EDIT))
			return;
		emit storeForUndo();
		// A new storm lasts a tenth of a day, cut off at the end: from 0.95 it runs to 1.0.
		cloudKeyframers[0]->AddStorm(contextTime, std::min(1.0f, contextTime + 0.1f), {0.0f, 0.0f}, 10.0f);
		emit propertiesChanged();
		// The layers are checked again because a listener may have cleared them on hearing of the
		// change.
		if (!cloudKeyframers.empty())
			SelectStorm(cloudKeyframers[0]->GetNumStorms() - 1);
	}

	void SkyTimelineWidget::DeleteSelected()
	{
		// A selected row alone is not something to delete, and then no undo step is asked for.
		const bool anything = !selectedSky.empty() || selectedStorm >= 0 ||
							  std::any_of(selectedClouds.begin(), selectedClouds.end(), [](const std::set<int> &s) { return !s.empty(); });
		if (!anything || !QEditWidget::HasFeature(UI_TIMELINE_EDIT))
			return;
		emit storeForUndo();
		if (skyKeyframer)
			for (int uid : selectedSky)
				skyKeyframer->DeleteKeyframeByUniqueId(uid);
		for (size_t layer = 0; layer < selectedClouds.size(); layer++)
			for (int uid : selectedClouds[layer])
				cloudKeyframers[layer]->DeleteKeyframeByUniqueId(uid);
		if (selectedStorm >= 0 && !cloudKeyframers.empty())
			cloudKeyframers[0]->DeleteStorm(selectedStorm);
		// Cleared only after the loops above have used the ids, and before the signals, so
		// listeners do not see deleted keyframes as selected.
		ClearSelection();
		RecomputeColours();
		update();
		emit propertiesChanged();
		emit selectionChanged();
	}

	void SkyTimelineWidget::wheelEvent(QWheelEvent *event)
	{
		// The time under the pointer stays under it. From a view of 0 to 1 with the pointer at
		// 0.5, one step in gives a span of 0.8 and a share of 0.5, so the view runs from 0.1 to
		// 0.9.
		const float anchor = std::clamp(TimeAt(int(event->position().x())), viewStart, viewEnd);
		const float factor = event->angleDelta().y() > 0 ? 0.8f : 1.25f;
		const float span = std::clamp((viewEnd - viewStart) * factor, SmallestSpan, 1.0f);
		const float share = (anchor - viewStart) / std::max(viewEnd - viewStart, SmallestSpan);
		// Near either end of the day the clamp wins over the anchor, so the view never leaves 0 to
		// 1.
		viewStart = std::clamp(anchor - share * span, 0.0f, 1.0f - span);
		viewEnd = viewStart + span;
		update();
		event->accept();
	}

	void SkyTimelineWidget::keyPressEvent(QKeyEvent *event)
	{
		if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
			DeleteSelected();
		else
			QWidget::keyPressEvent(event);
	}

	QSize SkyTimelineWidget::sizeHint() const
	{
		// The height follows the number of rows, which is why adding or clearing cloud layers
		// calls updateGeometry.
		return {640, RowTop(RowCount() - 1) + RulerHeight};
	}

	QSize SkyTimelineWidget::minimumSizeHint() const
	{
		return {LabelWidth() + 120, RowTop(RowCount() - 1) + RulerHeight};
	}
}
