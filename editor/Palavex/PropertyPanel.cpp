#include "editor/Palavex/PropertyPanel.h"
#include "editor/Palavex/QEditWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace vanto::palavex
{
	namespace
	{
		struct UnitSuffix
		{
			const char *suffix;
			const char *unit;
		};
		// Longest first, so "Km" is not taken for "K".
		constexpr UnitSuffix UnitSuffixes[] = {
			{"ArcMinutes", "arcmin"}, {"Radians", "rad"}, {"Degrees", "\u00b0"}, {"Metres", "m"}, {"Hours", "h"},
			{"Days", "days"}, {"Km", "km"}, {"MS", "m/s"}, {"Mm", "mm"}, {"Nm", "nm"}, {"K", "K"},
		};

		QString Words(const QString &name)
		{
			QString out;
			for (int i = 0; i < name.size(); i++)
			{
				const QChar c = name[i];
				if (c == QLatin1Char('_') || c == QLatin1Char('.'))
				{
					out += QLatin1Char(' ');
					continue;
				}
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
		QString base = QString::fromUtf8(name);
		unit.clear();
		for (const UnitSuffix &u : UnitSuffixes)
		{
			const QString suffix = QString::fromUtf8(u.suffix);
			if (base.size() > suffix.size() && base.endsWith(suffix) && base[base.size() - suffix.size() - 1].isLower())
			{
				unit = QString::fromUtf8(u.unit);
				base.chop(suffix.size());
				break;
			}
		}
		label = Words(base);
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
		while (QLayoutItem *item = grid->takeAt(0))
		{
			delete item->widget();
			delete item;
		}
		bindings = std::move(b);
		controls.clear();
		const bool tooltips = QEditWidget::HasFeature(UI_TOOLTIPS), units = QEditWidget::HasFeature(UI_UNITS);
		const bool ownNames = QEditWidget::HasFeature(UI_NAMES), advanced = QEditWidget::HasFeature(UI_ADVANCED);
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
				auto *spin = new QSpinBox(this);
				spin->setRange(int(std::max(p.lowest, -1.0e9)), int(std::min(p.highest, 1.0e9)));
				spin->setKeyboardTracking(false);
				if (units && !p.unit.isEmpty())
					spin->setSuffix(QLatin1Char(' ') + p.unit);
				connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, i](int v) { Edit(i, v); });
				control = spin;
			}
			else
			{
				auto *spin = new QDoubleSpinBox(this);
				spin->setDecimals(4);
				spin->setRange(p.lowest, p.highest);
				const double span = p.highest - p.lowest;
				spin->setSingleStep(span < 1.0e8 ? span / 100.0 : 0.1);
				spin->setKeyboardTracking(false);
				if (units && !p.unit.isEmpty())
					spin->setSuffix(QLatin1Char(' ') + p.unit);
				connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, i](double v) { Edit(i, v); });
				control = spin;
			}
			control->setObjectName(p.name);
			control->setMaximumWidth(160);
			auto *label = new QLabel(ownNames ? p.name : p.label, this);
			label->setBuddy(control);
			if (tooltips)
			{
				control->setToolTip(p.tooltip);
				label->setToolTip(p.tooltip);
			}
			const bool shown = advanced || !p.advanced;
			label->setVisible(shown);
			control->setVisible(shown);
			grid->addWidget(label, row, 0);
			grid->addWidget(control, row, 1);
			controls.push_back(control);
			row++;
		}
		Refresh();
	}

	void PropertyPanel::Refresh()
	{
		refreshing = true;
		for (size_t i = 0; i < bindings.size(); i++)
		{
			double value = 0.0;
			const bool present = bindings[i].get && bindings[i].get(value);
			QWidget *control = controls[i];
			control->setEnabled(present);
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
		if (bindings[index].get && bindings[index].get(current) && current == value)
			return;
		emit aboutToChange();
		bindings[index].set(value);
		emit changed();
	}
}
