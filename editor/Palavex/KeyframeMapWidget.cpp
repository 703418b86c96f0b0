/*
 * Draws an environment's cloud layers, winds and storms on a plan centred on the camera, and lets
 * the mouse drag a storm elsewhere. SetEnvironment and setCameraViewMatrix only store their input
 * and ask for a repaint; paintEvent then reads the layers afresh. PixelOf and KmOf share Scale and
 * CameraKm, so what is drawn and what the mouse picks agree. A drag runs from press through move
 * to release, sharing draggedStorm and moved, and is announced once before its first change and
 * once after its last.
 */
#include "editor/Palavex/KeyframeMapWidget.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace vanto::palavex
{
	namespace
	{
		constexpr double MetresPerKm = 1000.0;
		constexpr double Margin = 12.0;
	}

	KeyframeMapWidget::KeyframeMapWidget(QWidget *parent) : QWidget(parent)
	{
		setObjectName(QStringLiteral("keyframeMapWidget"));
		setMinimumSize(160, 160);
	}

	void KeyframeMapWidget::SetEnvironment(clouds::Environment *e)
	{
		// A plain pointer, not owned here; with null the map still draws its rings, camera and
		// caption.
		environment = e;
		update();
	}

	void KeyframeMapWidget::setCameraViewMatrix(const float *viewMatrix)
	{
		if (!viewMatrix)
			return;
		// All 16 floats are copied, so the caller's matrix need not outlive the call; a null one
		// leaves the last view in place.
		std::memcpy(view, viewMatrix, sizeof(view));
		update();
	}

	QPointF KeyframeMapWidget::CameraKm() const
	{
		// The view matrix maps world rows to view space: the camera is where
		// the translation takes back to the origin, -t times the rotation's transpose.
		double position[3];
		for (int j = 0; j < 3; j++)
			position[j] = -(double(view[12]) * view[j * 4 + 0] + double(view[13]) * view[j * 4 + 1] + double(view[14]) * view[j * 4 + 2]);
		// With no rotation and a translation of (-5000, 2000, 0) m, the camera is at (5, -2) km.
		return {position[0] / MetresPerKm, position[1] / MetresPerKm};
	}

	QPointF KeyframeMapWidget::ViewDirection() const
	{
		// The camera looks down its view space's -z axis.
		const QPointF d(-double(view[0 * 4 + 2]), -double(view[1 * 4 + 2]));
		const double length = std::hypot(d.x(), d.y());
		// Looking straight up or down leaves no horizontal direction to normalise, so the answer
		// is then north.
		return length > 1e-6 ? d / length : QPointF(0.0, 1.0);
	}

	double KeyframeMapWidget::Scale() const
	{
		// The 50 km floor keeps the divisor above zero when there are no layers. A 320 by 320 map
		// then has (160 - 12) / 50 = 2.96 pixels per km.
		double reachKm = 50.0;
		if (environment)
			for (const clouds::CloudKeyframer *k : {environment->cloudKeyframer, environment->cloud2DKeyframer})
				if (k)
					reachKm = std::max(reachKm, double(k->GetMaxCloudDistanceKm()));
		return (std::min(width(), height()) / 2.0 - Margin) / reachKm;
	}

	QPointF KeyframeMapWidget::PixelOf(const QPointF &km) const
	{
		const QPointF centre(width() / 2.0, height() / 2.0), camera = CameraKm();
		// Pixel y grows downwards but kilometre y grows northwards, hence the minus.
		return {centre.x() + (km.x() - camera.x()) * Scale(), centre.y() - (km.y() - camera.y()) * Scale()};
	}

	QPointF KeyframeMapWidget::KmOf(const QPointF &pixel) const
	{
		const QPointF centre(width() / 2.0, height() / 2.0), camera = CameraKm();
		// The inverse of PixelOf: change the two together, or storms are picked and dropped away
		// from where they are drawn.
		return {camera.x() + (pixel.x() - centre.x()) / Scale(), camera.y() - (pixel.y() - centre.y()) / Scale()};
	}

	void KeyframeMapWidget::paintEvent(QPaintEvent *)
	{
		QPainter painter(this);
		painter.setRenderHint(QPainter::Antialiasing, true);
		painter.fillRect(rect(), QColor(28, 40, 30));
		const QPointF centre(width() / 2.0, height() / 2.0), camera = CameraKm();
		const double scale = Scale();

		// Rings every 50 km around the camera.
		painter.setPen(QColor(70, 90, 75));
		for (double r = 50.0; r * scale < std::max(width(), height()); r += 50.0)
			painter.drawEllipse(centre, r * scale, r * scale);

		if (environment)
		{
			const float time = environment->skyKeyframer ? environment->skyKeyframer->GetTime() : 0.0f;
			int layer = 0;
			// The counter skips absent layers, so a lone second keyframer is drawn solid and at
			// full shade, as a first one is.
			for (clouds::CloudKeyframer *k : {environment->cloudKeyframer, environment->cloud2DKeyframer})
			{
				if (!k)
					continue;
				// Each layer's reach, shaded by its cover now: its keyframes at the
				// time, as nothing here updates the layer's own interpolated keyframe.
				clouds::CloudKeyframe now;
				now.time = time;
				k->InterpolateKeyframeAtItsTime(now);
				const double reach = k->GetMaxCloudDistanceKm() * scale;
				// Half cover gives alpha 60 in the first layer and 30 in the second.
				const int alpha = int(std::clamp(now.cloudiness, 0.0f, 1.0f) * 120.0f);
				painter.setPen(QPen(QColor(220, 220, 230, 160), 1, layer == 0 ? Qt::SolidLine : Qt::DashLine));
				painter.setBrush(QColor(230, 230, 240, alpha / (layer + 1)));
				painter.drawEllipse(PixelOf(camera), reach, reach);

				// The wind: an arrow from the centre, as long as the speed in m/s times 4 pixels.
				const double heading = now.windDirection, length = std::min(double(now.windSpeed) * 4.0, reach);
				// Heading 0 points up (north) and a quarter turn points right (east). A wind of 10
				// m/s is 40 pixels long, unless the layer's reach is shorter.
				const QPointF tip = centre + QPointF(std::sin(heading), -std::cos(heading)) * length;
				painter.setPen(QPen(QColor(120, 200, 255), 2));
				painter.drawLine(centre, tip);
				// A shorter arrow gets no head, which also keeps the division by length away from
				// zero. The head's strokes go 8 pixels back and 4 sideways.
				if (length > 6.0)
				{
					const QPointF back = (centre - tip) / length * 8.0, side(-back.y() * 0.5, back.x() * 0.5);
					painter.drawLine(tip, tip + back + side);
					painter.drawLine(tip, tip + back - side);
				}
				layer++;
			}
			if (clouds::CloudKeyframer *k = environment->cloudKeyframer)
				for (int i = 0; i < k->GetNumStorms(); i++)
				{
					const clouds::Storm *s = k->GetStorm(i);
					if (!s)
						continue;
					const bool active = time >= s->start_time && time <= s->end_time;
					painter.setPen(QPen(QColor(255, 220, 80), active ? 2 : 1));
					painter.setBrush(active ? QColor(255, 220, 80, 60) : Qt::NoBrush);
					const QPointF c = PixelOf(QPointF(s->centreKm.x, s->centreKm.y));
					painter.drawEllipse(c, s->radiusKm * scale, s->radiusKm * scale);
				}
		}

		// The camera and what it faces.
		const QPointF d = ViewDirection(), side(-d.y(), d.x());
		// The same directions with y flipped for the screen: facing north, (0, 1), becomes (0,
		// -1), which is up.
		const QPointF forward(d.x(), -d.y()), across(side.x(), -side.y());
		QPainterPath cone;
		cone.moveTo(centre);
		cone.lineTo(centre + forward * 40.0 + across * 18.0);
		cone.lineTo(centre + forward * 40.0 - across * 18.0);
		cone.closeSubpath();
		painter.setPen(Qt::NoPen);
		painter.setBrush(QColor(255, 255, 255, 70));
		painter.drawPath(cone);
		painter.setBrush(QColor(255, 80, 60));
		painter.drawEllipse(centre, 5.0, 5.0);
		painter.setPen(QColor(200, 200, 200));
		// From its baseline, unclipped: a box of a fixed size cut descenders and longer translations.
		const QString caption = tr("N \u2191  %1 km across").arg(int(std::lround((std::min(width(), height()) - 2 * Margin) / scale)));
		// The caption's span is twice the reach: 296 pixels at 2.96 per km is 100 km.
		painter.drawText(QPointF(4, 4 + fontMetrics().ascent()), caption);
	}

	void KeyframeMapWidget::mousePressEvent(QMouseEvent *event)
	{
		// Cleared before the early return, so a press that hits no storm leaves nothing to drag.
		draggedStorm = -1;
		moved = false;
		if (!environment || !environment->cloudKeyframer)
			return;
		const QPointF km = KmOf(event->pos());
		clouds::CloudKeyframer *k = environment->cloudKeyframer;
		// The search runs to the end, so of overlapping storms the last is taken, the one painted
		// on top.
		for (int i = 0; i < k->GetNumStorms(); i++)
			if (const clouds::Storm *s = k->GetStorm(i); s && std::hypot(km.x() - s->centreKm.x, km.y() - s->centreKm.y) <= s->radiusKm)
				draggedStorm = i;
	}

	void KeyframeMapWidget::mouseMoveEvent(QMouseEvent *event)
	{
		if (draggedStorm < 0 || !environment || !environment->cloudKeyframer)
			return;
		if (clouds::Storm *s = environment->cloudKeyframer->GetStorm(draggedStorm))
		{
			// Once a drag, before the first change, so that a state stored for undo still has the
			// old centre.
			if (!moved)
				emit storeForUndo();
			const QPointF km = KmOf(event->pos());
			s->centreKm = {float(km.x()), float(km.y())};
			moved = true;
			update();
		}
	}

	void KeyframeMapWidget::mouseReleaseEvent(QMouseEvent *)
	{
		// A click that moved nothing announces nothing.
		if (draggedStorm >= 0 && moved)
			emit propertiesChanged();
		draggedStorm = -1;
		moved = false;
	}
}
