/*
 * Turns property names into labels and units, and a list of bindings into a grid of labelled
 * controls. DescribeProperty and AddOnce help to make the list; SetBindings then builds a row for
 * each binding, SetTexts fills in the words and Refresh the values. A user's change goes from the
 * control to Edit, which writes it through the binding and reads all values back. The bindings,
 * controls and labels are parallel vectors, and each control's handler holds its index into them,
 * so they may only change together.
 */
#include "editor/Palavex/PropertyPanel.h"
#include "editor/Palavex/FloatSpinBox.h"
#include "editor/Palavex/PowerOfTwoSpinBox.h"
#include "editor/Palavex/QEditWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace vanto::palavex
{
	namespace
	{
		// The narrowest field, and the widest a label is before it takes a second line.
		constexpr int MinimumFieldWidth = 160, LabelWidth = 220;

		struct UnitSuffix
		{
			const char *suffix;
			const char *unit;
		};
		// Longest first, so "Km" is not taken for "K".
		constexpr UnitSuffix UnitSuffixes[] = {
			{"ArcMinutes", "arcmin"}, {"PerSecond", "/s"}, {"Seconds", "s"}, {"Radians", "rad"}, {"Degrees", "\u00b0"},
			{"Metres", "m"}, {"Hours", "h"}, {"Days", "days"}, {"Km", "km"}, {"MS", "m/s"}, {"Mm", "mm"}, {"Nm", "nm"}, {"K", "K"},
		};

		// Names that do not say their unit, with the unit their owner keeps them in.
		struct NamedUnit
		{
			const char *name, *unit;
		};
		// Compared without regard to case, and only for a name whose ending gave no unit.
		constexpr NamedUnit NamedUnits[] = {
			{"cloudBase", "km"},	   {"cloudHeight", "km"},	 {"windSpeed", "m/s"},		{"windDirection", "rad"},
			{"offsetx", "m"},		   {"offsety", "m"},		 {"SunElevation", "rad"},	{"SunAzimuth", "rad"},
			{"MoonElevation", "rad"}, {"MoonAzimuth", "rad"},	 {"daytime", "days"},		{"start_time", "days"},
			{"end_time", "days"},
		};

		// Names whose words cannot be told apart by their capitals, spelt so they can.
		struct Respelling
		{
			const char *name, *spelling;
		};
		// Applied before the unit is looked for, so "centreKmx" becomes "centreXKm", loses its
		// "Km" and reads "Centre x" in km.
		constexpr Respelling Respellings[] = {
			{"colourwavelengthsnm", "colourWavelengthsNm"}, {"sunirradiance", "sunIrradiance"}, {"offsetx", "offsetX"},
			{"offsety", "offsetY"}, {"centreKmx", "centreXKm"}, {"centreKmy", "centreYKm"},
		};

		QString Words(const QString &name)
		{
			QString out;
			for (int i = 0; i < name.size(); i++)
			{
				const QChar c = name[i];
				if (c == QLatin1Char('_'))
				{
					out += QLatin1Char(' ');
					continue;
				}
				// A capital starts a word after a small letter, or before one, which ends a run of
				// capitals: "MieRGBScale" becomes "Mie rgb scale".
				const bool wordStart = i > 0 && c.isUpper() && (name[i - 1].isLower() || (i + 1 < name.size() && name[i + 1].isLower()));
				if (wordStart && !out.endsWith(QLatin1Char(' ')))
					out += QLatin1Char(' ');
				out += out.isEmpty() ? c.toUpper() : c.toLower();
			}
			return out.simplified();
		}
	}

	void DescribeProperty(const char *name, QString &label, QString &unit)
	{
		QString base = QString::fromUtf8(name), component;
		// A vector's component ("Horizon.x") follows the label and its unit.
		const int dot = base.indexOf(QLatin1Char('.'));
		if (dot >= 0)
		{
			component = base.mid(dot + 1);
			base.truncate(dot);
		}
		for (const Respelling &r : Respellings)
			if (base == QLatin1String(r.name))
				base = QString::fromLatin1(r.spelling);
		unit.clear();
		for (const UnitSuffix &u : UnitSuffixes)
		{
			const QString suffix = QString::fromUtf8(u.suffix);
			// The ending must match in case and follow a letter, so a name that is nothing but a
			// unit keeps its label. "LatitudeDegrees" gives "Latitude" in degrees. A new table
			// entry affects every name that ends with it.
			if (base.size() > suffix.size() && base.endsWith(suffix) && base[base.size() - suffix.size() - 1].isLetter())
			{
				unit = QString::fromUtf8(u.unit);
				base.chop(suffix.size());
				break;
			}
		}
		for (const NamedUnit &n : NamedUnits)
			if (unit.isEmpty() && base.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
				unit = QString::fromUtf8(n.unit);
		label = Words(base);
		if (!component.isEmpty())
			label += QLatin1Char(' ') + component.toLower();
	}

	bool IsIntFlag(const char *name)
	{
		return QString::fromUtf8(name).compare(QLatin1String("StoreAsColours"), Qt::CaseInsensitive) == 0;
	}

	void AddOnce(std::vector<PropertyBinding> &bindings, PropertyBinding binding)
	{
		// Lower is more readable; every other unit ranks first.
		auto rank = [](const QString &unit) { return unit == QLatin1String("rad") ? 2 : unit == QLatin1String("m") ? 1 : 0; };
		auto same = [](const PropertyBinding &a, const PropertyBinding &b) {
			return a.label == b.label || a.aliasLabels.contains(b.label) || b.aliasLabels.contains(a.label);
		};
		for (PropertyBinding &b : bindings)
			if (same(b, binding))
			{
				// The better unit takes over the earlier one's place in the list, whole, with its
				// name and accessors: "LatitudeDegrees" replaces "LatitudeRadians". On equal rank
				// the first stays.
				if (rank(binding.unit) < rank(b.unit))
					b = std::move(binding);
				return;
			}
		bindings.push_back(std::move(binding));
	}

	PropertyPanel::PropertyPanel(QWidget *parent) : QWidget(parent), grid(new QGridLayout(this))
	{
		grid->setContentsMargins(4, 4, 4, 4);
		grid->setHorizontalSpacing(8);
		grid->setVerticalSpacing(2);
		grid->setColumnStretch(1, 1);
	}

	void PropertyPanel::SetBindings(std::vector<PropertyBinding> b)
	{
		// Takes each item out of the layout and deletes it with its widget at once. So this must
		// not be called while one of these controls is still sending its signal, as in a handler
		// of aboutToChange or changed.
		while (QLayoutItem *item = grid->takeAt(0))
		{
			delete item->widget();
			delete item;
		}
		bindings = std::move(b);
		controls.clear();
		labels.clear();
		const bool tooltips = QEditWidget::HasFeature(UI_TOOLTIPS), advanced = QEditWidget::HasFeature(UI_ADVANCED);
		int row = 0;
		for (size_t i = 0; i < bindings.size(); i++)
		{
			const PropertyBinding &p = bindings[i];
			QWidget *control = nullptr;
			if (p.kind == PropertyBinding::Bool)
			{
				auto *box = new QCheckBox(this);
				connect(box, &QCheckBox::toggled, this, [this, i](bool on) { Edit(i, on ? 1.0 : 0.0); });
				control = box;
			}
			else if (p.kind == PropertyBinding::Int)
			{
				auto *spin = p.powersOfTwo ? new PowerOfTwoSpinBox(this) : new QSpinBox(this);
				// The limits are held to a thousand million either way so that they fit an int.
				// The range is set before the handler is connected, as a range that excludes 0
				// moves the new box's value and would count as an edit.
				spin->setRange(int(std::max(p.lowest, -1.0e9)), int(std::min(p.highest, 1.0e9)));
				// A typed number is reported when it is finished, so typing 2000 is one edit and
				// not four.
				spin->setKeyboardTracking(false);
				connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, i](int v) { Edit(i, v); });
				control = spin;
			}
			else
			{
				auto *spin = new FloatSpinBox(this);
				spin->setRange(p.lowest, p.highest);
				const double span = p.highest - p.lowest;
				// A range of 0 to 5 steps by 0.05; one too wide to divide usefully steps by 0.1.
				spin->setSingleStep(span < 1.0e8 ? span / 100.0 : 0.1);
				spin->setKeyboardTracking(false);
				connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, i](double v) { Edit(i, v); });
				control = spin;
			}
			control->setObjectName(p.name);
			auto *label = new QLabel(this);
			label->setBuddy(control);
			if (tooltips)
			{
				control->setToolTip(p.tooltip);
				label->setToolTip(p.tooltip);
			}
			// A hidden advanced property still gets its row, which keeps the indices in step.
			const bool shown = advanced || !p.advanced;
			label->setVisible(shown);
			control->setVisible(shown);
			grid->addWidget(label, row, 0);
			grid->addWidget(control, row, 1);
			controls.push_back(control);
			labels.push_back(label);
			row++;
		}
		SetTexts();
		Refresh();
	}

	void PropertyPanel::SetTexts()
	{
		// Labels and units are translated by their English text.
		const bool units = QEditWidget::HasFeature(UI_UNITS), ownNames = QEditWidget::HasFeature(UI_NAMES);
		// Every field of the panel as wide as the widest needs for its longest value and unit.
		int fieldWidth = MinimumFieldWidth;
		for (size_t i = 0; i < bindings.size(); i++)
		{
			const PropertyBinding &p = bindings[i];
			SetLabelText(labels[i], ownNames ? p.name : tr(p.label.toUtf8().constData()));
			const QString suffix = units && !p.unit.isEmpty() ? QLatin1Char(' ') + tr(p.unit.toUtf8().constData()) : QString();
			// The suffix goes in before the width is measured, as the size hint includes it. Check
			// boxes match neither cast and take no suffix.
			if (auto *spin = qobject_cast<QSpinBox *>(controls[i]))
				spin->setSuffix(suffix);
			else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(controls[i]))
				dspin->setSuffix(suffix);
			controls[i]->setMaximumWidth(QWIDGETSIZE_MAX);
			// Hidden controls count here too, so the width does not depend on which rows are
			// shown.
			fieldWidth = std::max(fieldWidth, controls[i]->sizeHint().width());
		}
		for (QWidget *control : controls)
			control->setMaximumWidth(fieldWidth);
	}

	void PropertyPanel::SetLabelText(QLabel *label, const QString &text)
	{
		// A long label (in French, say) takes a second line rather than
		// pushing its field out of a narrow window.
		const bool wraps = label->fontMetrics().horizontalAdvance(text) > LabelWidth;
		label->setText(text);
		label->setWordWrap(wraps);
		if (wraps)
			label->setFixedWidth(LabelWidth);
		else
		{
			// Undoes an earlier fixed width, which had set both limits, when a new language's text
			// fits on one line.
			label->setMinimumWidth(0);
			label->setMaximumWidth(QWIDGETSIZE_MAX);
		}
	}

	void PropertyPanel::changeEvent(QEvent *event)
	{
		if (event->type() == QEvent::LanguageChange)
			SetTexts();
		QWidget::changeEvent(event);
	}

	void PropertyPanel::showEvent(QShowEvent *event)
	{
		// Values may have changed while the panel was hidden.
		Refresh();
		QWidget::showEvent(event);
	}

	void PropertyPanel::Refresh()
	{
		// Setting a control's value fires its change signal, and this flag makes Edit ignore it.
		// Without it, showing a value would write it back: a stored 120 in a box that ends at 100
		// would become 100 just by being displayed.
		refreshing = true;
		for (size_t i = 0; i < bindings.size(); i++)
		{
			double value = 0.0;
			const bool present = bindings[i].get && bindings[i].get(value);
			QWidget *control = controls[i];
			// With nothing to read, the control is greyed and keeps the value it last showed.
			control->setEnabled(present && (!bindings[i].editable || bindings[i].editable()));
			if (!present)
				continue;
			if (auto *box = qobject_cast<QCheckBox *>(control))
				box->setChecked(value != 0.0);
			else if (auto *spin = qobject_cast<QSpinBox *>(control))
				spin->setValue(int(std::lround(value)));
			else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(control))
				dspin->setValue(value);
		}
		refreshing = false;
	}

	QWidget *PropertyPanel::Control(const QString &name) const
	{
		// Matches the exact property name; one that AddOnce dropped for a better unit is not
		// found. The pointer holds until the next SetBindings.
		for (size_t i = 0; i < bindings.size(); i++)
			if (bindings[i].name == name)
				return controls[i];
		return nullptr;
	}

	void PropertyPanel::Edit(size_t index, double value)
	{
		if (refreshing || index >= bindings.size() || !bindings[index].set)
			return;
		double current = 0.0;
		// Setting the value already there is no edit, so it leaves no undo step.
		if (bindings[index].get && bindings[index].get(current) && current == value)
			return;
		// The order matters: listeners store the old state before the setter runs, and hear of the
		// change once the controls show the result. Refresh also updates which controls are
		// enabled, so switching "AutoMie" on greys "MieRed" at once.
		emit aboutToChange();
		bindings[index].set(value);
		// A setter may limit what it stores (an atmosphere thinner than 100 km,
		// a cloud layer at least 0.1 km deep): show what it kept.
		Refresh();
		emit changed();
	}
}
