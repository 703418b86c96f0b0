#pragma once
// A spin box for a float setting whatever its scale: it shows the shortest
// text that gives the float back (2000, 0.1, 1e-05) and reads what the user
// types in the same form, so a small setting such as a background brightness
// of 1e-05 is neither shown nor stored as 0, and leaving the box unchanged
// never rounds the value.
#include <QDoubleSpinBox>

namespace vanto::palavex
{
	class FloatSpinBox : public QDoubleSpinBox
	{
		Q_OBJECT
	public:
		explicit FloatSpinBox(QWidget *parent = nullptr);

		QString textFromValue(double value) const override;
		double valueFromText(const QString &text) const override;
		QValidator::State validate(QString &text, int &position) const override;
		// A step changes the value's second significant digit (2000 by 100,
		// 1e-05 by 1e-06); from 0 it is the single step.
		void stepBy(int steps) override;
		// Wide enough for the longest text of nine digits, a sign where the
		// range has negative values and the unit, whatever the range.
		QSize sizeHint() const override;

	private:
		// The text without prefix, suffix and surrounding blanks.
		QString Number(const QString &text) const;
	};
}
