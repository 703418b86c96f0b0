#include "editor/Palavex/FloatSpinBox.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <cfloat>
#include <cmath>

namespace vanto::palavex
{
	FloatSpinBox::FloatSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
	{
		// The base rounds every value to its decimals: allow all a double has.
		setDecimals(DBL_MAX_10_EXP + DBL_DIG);
		QLocale shown = locale();
		shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
		setLocale(shown);
	}

	QString FloatSpinBox::textFromValue(double value) const
	{
		// The settings are floats: nine significant digits give any float back.
		// Plain decimals where they read well, an exponent below and above;
		// plain from 1e-4 takes up to 12 decimals for its nine digits.
		const float stored = float(value);
		const bool plain = value == 0.0 || (std::fabs(value) >= 1.0e-4 && std::fabs(value) < 1.0e9);
		QString text;
		for (int digits = plain ? 0 : 1; digits <= (plain ? 12 : 9); digits++)
		{
			text = locale().toString(value, plain ? 'f' : 'g', digits);
			bool ok = false;
			if (float(locale().toDouble(text, &ok)) == stored && ok)
				break;
		}
		return text;
	}

	double FloatSpinBox::valueFromText(const QString &text) const
	{
		bool ok = false;
		const double value = locale().toDouble(Number(text), &ok);
		// The same float as now is no change: the shown text is shorter than the double.
		return !ok || float(value) == float(this->value()) ? this->value() : value;
	}

	QValidator::State FloatSpinBox::validate(QString &text, int &) const
	{
		const QString number = Number(text);
		bool ok = false;
		const double value = locale().toDouble(number, &ok);
		if (ok)
			return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
		// A number on its way: digits, signs, the decimal point and an exponent.
		const QLocale &l = locale();
		for (const QChar c : number)
			if (!c.isDigit() && c != l.decimalPoint() && c != l.negativeSign() && c != l.positiveSign() && c != l.exponential() &&
				c.toLower() != QLatin1Char('e'))
				return QValidator::Invalid;
		return QValidator::Intermediate;
	}

	void FloatSpinBox::stepBy(int steps)
	{
		// A number typed but not yet taken (without keyboard tracking, Enter
		// or leaving the field takes it) is what the step starts from.
		double now = value();
		QString shown = lineEdit()->displayText();
		int position = 0;
		if (validate(shown, position) == QValidator::Acceptable)
			now = valueFromText(shown);
		double step = singleStep();
		if (now != 0.0 && std::isfinite(now))
		{
			// Towards zero, the step of the digit the value falls to (1 down to 0.99).
			const bool towardsZero = (now < 0.0) != (steps < 0);
			// The settings are floats: 1e-05 is held as 9.99999975e-06.
			const double size = std::fabs(now) * (1.0 + 1.0e-6) / (towardsZero ? 1.01 : 1.0);
			step = std::pow(10.0, std::floor(std::log10(size)) - 1.0);
		}
		setValue(now + steps * step);
		selectAll();
	}

	QSize FloatSpinBox::sizeHint() const
	{
		// The base measures the range's ends, which read short ("1e+09").
		QSize hint = QDoubleSpinBox::sizeHint();
		const QFontMetrics metrics(font());
		auto width = [&](const QString &number) { return metrics.horizontalAdvance(prefix() + number + suffix()); };
		const int ends = std::max(width(textFromValue(minimum())), width(textFromValue(maximum())));
		// The longest texts of nine digits: plain below 0.1, and with an exponent.
		const QString sign = minimum() < 0.0 ? QString(locale().negativeSign()) : QString();
		const int longest = std::max(width(sign + textFromValue(0.000100000005)), width(sign + textFromValue(1.23450045e-5)));
		if (longest > ends)
			hint.rwidth() += longest - ends;
		return hint;
	}

	QString FloatSpinBox::Number(const QString &text) const
	{
		QString number = text;
		if (!prefix().isEmpty() && number.startsWith(prefix()))
			number.remove(0, prefix().size());
		if (!suffix().isEmpty() && number.endsWith(suffix()))
			number.chop(suffix().size());
		return number.trimmed();
	}
}
