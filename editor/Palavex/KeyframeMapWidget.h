#pragma once
// The cloud layers from above, centred on the camera: the layers' reach as
// rings, their cover and wind at the current time, the storms as circles
// (dragged to move them), and the camera's position and view direction from
// the host's view matrix. North is up, east to the right.
#include <QWidget>

namespace vanto::clouds
{
	class Environment;
}

namespace vanto::palavex
{
	class KeyframeMapWidget : public QWidget
	{
		Q_OBJECT
	public:
		explicit KeyframeMapWidget(QWidget *parent = nullptr);

		void SetEnvironment(clouds::Environment *environment);
		// The camera in kilometres (x east, y north, z up) and its view
		// direction, from the last view matrix.
		QPointF CameraKm() const;
		QPointF ViewDirection() const;
		// Map pixels per kilometre, and the pixel of a point in kilometres.
		double Scale() const;
		QPointF PixelOf(const QPointF &km) const;

	signals:
		// Before a storm's drag moves it, and after.
		void storeForUndo();
		void propertiesChanged();

	public slots:
		// Row-major, translation in elements 12 to 14; positions in metres.
		void setCameraViewMatrix(const float *viewMatrix);

	protected:
		void paintEvent(QPaintEvent *event) override;
		void mousePressEvent(QMouseEvent *event) override;
		void mouseMoveEvent(QMouseEvent *event) override;
		void mouseReleaseEvent(QMouseEvent *event) override;
		QSize sizeHint() const override { return {320, 320}; }

	private:
		QPointF KmOf(const QPointF &pixel) const;

		clouds::Environment *environment = nullptr;
		float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		int draggedStorm = -1;
		bool moved = false;
	};
}
