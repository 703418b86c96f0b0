#pragma once
// The day as a timeline: the sky's colour over the day along the top, a row
// of sky keyframes, a row of keyframes per cloud layer, the storms as spans,
// and at the bottom the hours with the current time's marker. Keyframes are
// selected by click, shift-click or box, moved by dragging, added by
// double-click and deleted with the Delete key; the marker is dragged by its
// handle; the wheel zooms and dragging the bottom row pans.
#include "editor/Palavex/TimelineRuler.h"

#include <QColor>
#include <QWidget>

#include <set>
#include <vector>

namespace vanto::clouds
{
	class CloudKeyframe;
	class CloudKeyframer;
	class Environment;
	class Storm;
}
namespace vanto::sky
{
	class BaseKeyframer;
	class SkyKeyframe;
	class SkyKeyframer;
}

namespace vanto::palavex
{
	class SkyTimelineWidget : public QWidget
	{
		Q_OBJECT
	public:
		explicit SkyTimelineWidget(QWidget *parent = nullptr);

		void SetEnvironment(clouds::Environment *environment);
		clouds::Environment *GetEnvironment() const { return environment; }
		void SetSkyKeyframer(sky::SkyKeyframer *keyframer);
		sky::SkyKeyframer *GetSkyKeyframer() const { return skyKeyframer; }
		void AddCloudKeyframer(clouds::CloudKeyframer *keyframer);
		void ClearCloudKeyframers();
		const std::vector<clouds::CloudKeyframer *> &GetCloudKeyframers() const { return cloudKeyframers; }
		void SetPresetsPath(const char *path);
		const QString &GetPresetsPath() const { return presetsPath; }
		// Rows: -1 the sky, 0 and up the cloud layers in the order added.
		int getSelectedCloudLayer() const { return selectedRow >= 0 ? selectedRow : -1; }
		// The selected storm's index in the first cloud layer, -1 for none.
		int GetSelectedStorm() const { return selectedStorm; }
		bool AnySkyKeyframesSelected() const { return !SelectedSkyKeyframes().empty(); }
		bool AnyCloudKeyframesSelected() const { return !SelectedCloudKeyframes().empty(); }
		bool isSkySelected() const { return selectedRow == SkyRow; }
		std::vector<sky::SkyKeyframe *> SelectedSkyKeyframes() const;
		std::vector<clouds::CloudKeyframe *> SelectedCloudKeyframes() const;
		clouds::Storm *SelectedStorm() const;
		clouds::CloudKeyframer *SelectedCloudKeyframer() const;

		// Selection by program; each emits selectionChanged().
		void SelectRow(int row);
		void SelectKeyframe(int row, int uniqueId, bool add = false);
		void SelectStorm(int index);
		void ClearSelection();

		// Sets the sky keyframer's time (days, within the day) and emits timeChanged().
		void SetTime(float time);
		float GetTime() const;
		// Where a keyframe of a row at a time is drawn; the storms row is the row after the layers.
		QPoint PositionOf(int row, float time) const;
		QPoint MarkerHandle() const;
		// The ruler's ticks and time labels as drawn at the widget's size and zoom.
		RulerMarks Ruler() const;
		const std::vector<QColor> &GetColours() const { return colours; }

		static constexpr int SkyRow = -1;
		static constexpr int NoRow = -2;

	public slots:
		// Forgets selected keyframes that no longer exist, recomputes the colours and redraws.
		void UpdateControlsFromData();

	signals:
		void selectionChanged();
		void timeChanged();
		void propertiesChanged();
		void generateColours(unsigned keyframeUid);
		void storeForUndo();

	protected:
		void paintEvent(QPaintEvent *event) override;
		void mousePressEvent(QMouseEvent *event) override;
		void mouseMoveEvent(QMouseEvent *event) override;
		void mouseReleaseEvent(QMouseEvent *event) override;
		void mouseDoubleClickEvent(QMouseEvent *event) override;
		void wheelEvent(QWheelEvent *event) override;
		void keyPressEvent(QKeyEvent *event) override;
		void changeEvent(QEvent *event) override;
		QSize sizeHint() const override;
		QSize minimumSizeHint() const override;

	private:
		enum class Drag
		{
			None,
			Time,
			Pan,
			Keyframes,
			Storm,
			Box
		};
		struct KeyframeRef
		{
			int row;
			int uniqueId;
		};

		int RowCount() const { return 1 + int(cloudKeyframers.size()) + (cloudKeyframers.empty() ? 0 : 1); }
		int StormRow() const { return int(cloudKeyframers.size()); }
		int RowTop(int row) const;
		int RowAt(int y) const;
		int RulerTop() const;
		QString RowName(int row) const;
		int LabelWidth() const;
		int RightMargin() const;
		float TimeAt(int x) const;
		int XOf(float time) const;
		bool HitKeyframe(const QPoint &p, KeyframeRef &hit) const;
		int HitStorm(const QPoint &p) const;
		// The keyframer of a keyframe row, or null.
		sky::BaseKeyframer *RowKeyframer(int row) const;
		std::vector<std::pair<int, float>> KeyframesOfRow(int row) const;	// uid, time
		bool IsSelected(int row, int uniqueId) const;
		void AddKeyframeAt(int row, float time);
		void DeleteSelected();
		void AddStormAtCursor();
		void MoveSelectedKeyframes(float delta);
		void RecomputeColours();
		void PruneSelection();
		void RetranslateActions();

		clouds::Environment *environment = nullptr;
		sky::SkyKeyframer *skyKeyframer = nullptr;
		std::vector<clouds::CloudKeyframer *> cloudKeyframers;
		QString presetsPath;

		std::set<int> selectedSky;
		std::vector<std::set<int>> selectedClouds;
		int selectedRow = SkyRow;
		int selectedStorm = -1;

		float viewStart = 0.0f, viewEnd = 1.0f;
		Drag drag = Drag::None;
		QPoint pressPoint, lastPoint;
		bool dragMoved = false;
		std::vector<std::pair<KeyframeRef, float>> dragOrigins;
		float stormOrigin[2] = {0.0f, 0.0f};
		float contextTime = 0.5f;
		std::vector<QColor> colours;
	};
}
