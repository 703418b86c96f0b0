#pragma once
// A column of labelled controls, one per property, built from bindings: a
// spin box for a float or an int, a check box for a bool. Every edit writes
// all the bound targets, between aboutToChange() and changed().
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;

namespace vanto::palavex
{
	struct PropertyBinding
	{
		enum Kind
		{
			Float,
			Int,
			Bool
		};
		QString name;	  // the property's own name
		QString label;	  // what the panel shows
		// The labels its other names give ("windHeading" of "windDirection"):
		// a property labelled as one of them is the same quantity in another unit.
		QStringList aliasLabels;
		QString unit;	  // empty: none
		QString tooltip;
		Kind kind = Float;
		double lowest = -1.0e9, highest = 1.0e9;
		bool advanced = false;
		// An int its owner rounds to a power of two: stepped by doubling and halving.
		bool powersOfTwo = false;
		// Reads the first target; false when there is no target now.
		std::function<bool(double &value)> get;
		// Writes every target.
		std::function<void(double value)> set;
		// Whether a set takes effect now; null: always.
		std::function<bool()> editable;
	};

	class PropertyPanel : public QWidget
	{
		Q_OBJECT
	public:
		explicit PropertyPanel(QWidget *parent = nullptr);

		void SetBindings(std::vector<PropertyBinding> bindings);
		// Re-reads every value; controls without a target are disabled.
		void Refresh();
		// The control of a property by its own name, or null.
		QWidget *Control(const QString &name) const;
		int Count() const { return int(bindings.size()); }

	signals:
		void aboutToChange();
		void changed();

	protected:
		void changeEvent(QEvent *event) override;
		// Values changed elsewhere while hidden (a storm dragged on the map) show when it shows.
		void showEvent(QShowEvent *event) override;

	private:
		void Edit(size_t index, double value);
		// The labels, the units and the fields' width, in the language shown.
		void SetTexts();
		static void SetLabelText(QLabel *label, const QString &text);

		std::vector<PropertyBinding> bindings;
		std::vector<QWidget *> controls;
		std::vector<QLabel *> labels;
		QGridLayout *grid;
		bool refreshing = false;
	};

	// "SeaLevelTemperatureK" gives the label "Sea level temperature" and the unit "K".
	void DescribeProperty(const char *name, QString &label, QString &unit);
}
