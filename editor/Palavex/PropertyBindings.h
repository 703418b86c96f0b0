#pragma once
// Bindings generated from a property table: one per settable property, each
// reading the first of the current targets and writing them all by name, as a
// host's set does.
#include "Sky/PropertyTable.h"
#include "editor/Palavex/PropertyPanel.h"

#include <cmath>
#include <functional>
#include <vector>

namespace vanto::palavex
{
	// A table may hold one quantity in two units ("LatitudeRadians" and
	// "LatitudeDegrees", "windDirection" in rad, also named "windHeading", and
	// "windHeadingDegrees"): the panel shows it once, in the more readable unit.
	void AddOnce(std::vector<PropertyBinding> &bindings, PropertyBinding binding);
	// An int property that holds only 0 or 1 ("StoreAsColours"): a check box.
	bool IsIntFlag(const char *name);

	template <typename Owner>
	std::vector<PropertyBinding> BindTable(const sky::PropertyTable<Owner> &table, std::function<std::vector<Owner *>()> targets)
	{
		using Table = sky::PropertyTable<Owner>;
		std::vector<PropertyBinding> bindings;
		for (const typename Table::Property &p : table.Entries())
		{
			if (!p.Settable())
				continue;
			PropertyBinding b;
			b.name = QString::fromUtf8(p.Name());
			DescribeProperty(p.Name(), b.label, b.unit);
			// "CloudWidth" is also "CloudWidthKm": an alias may tell the unit.
			for (size_t i = 1; i < p.names.size(); i++)
			{
				if (!p.names[i])
					continue;
				QString label, unit;
				DescribeProperty(p.names[i], label, unit);
				if (label == b.label && b.unit.isEmpty())
					b.unit = unit;
				else if (label != b.label)
					b.aliasLabels << label;
			}
			b.kind = p.type == sky::PropertyType::Float ? PropertyBinding::Float
					 : p.type == sky::PropertyType::Int && !IsIntFlag(p.Name()) ? PropertyBinding::Int
																			   : PropertyBinding::Bool;
			if (b.kind == PropertyBinding::Float)
			{
				if (!std::isnan(p.range.lowest))
					b.lowest = p.range.lowest;
				if (!std::isnan(p.range.highest))
					b.highest = p.range.highest;
			}
			else if (b.kind == PropertyBinding::Int && p.intRange.lowest <= p.intRange.highest)
			{
				b.lowest = p.intRange.lowest;
				b.highest = p.intRange.highest;
			}
			b.advanced = p.text.storage == sky::PropertyStorage::NotSaved;
			b.tooltip = b.name;
			for (size_t i = 1; i < p.names.size(); i++)
				if (p.names[i])
					b.tooltip += QStringLiteral(", also ") + QString::fromUtf8(p.names[i]);
			if (b.kind != PropertyBinding::Bool && (b.lowest > -1.0e9 || b.highest < 1.0e9))
				b.tooltip += QStringLiteral(" (%1 to %2)").arg(b.lowest).arg(b.highest);
			const char *name = p.Name();
			const bool isFloat = b.kind == PropertyBinding::Float;
			const Table *t = &table;
			b.get = [targets, t, name, isFloat](double &value) {
				const std::vector<Owner *> owners = targets();
				if (owners.empty() || !owners.front())
					return false;
				value = isFloat ? double(t->GetFloat(*owners.front(), name)) : double(t->GetInt(*owners.front(), name));
				return true;
			};
			b.set = [targets, name, isFloat](double value) {
				for (Owner *owner : targets())
				{
					if (!owner)
						continue;
					// The owner's own setter: a keyframe's also marks its
					// checksum stale, so the sky and clouds are made again.
					if (isFloat)
						owner->SetFloat(name, float(value));
					else
						owner->SetInt(name, int(std::lround(value)));
				}
			};
			AddOnce(bindings, std::move(b));
		}
		return bindings;
	}
}
