#pragma once
// The by-name properties of a keyframe, keyframer or storm: each one's names
// (the first is its own, the rest aliases, all compared case-insensitively),
// how to reach its value, the range a set by name clamps to, and whether and
// under which key the settings text stores it. The owner's public by-name
// operations look their names up here, and its SaveToText writes the
// properties that have their own key from here.
#include "Base/Reports.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

namespace vanto::sky
{
	// Ints and bools share the int by-name operations; a bool is written to
	// the settings text as "true" or "false".
	enum class PropertyType
	{
		Float,
		Int,
		Bool
	};

	// How the settings text holds a property.
	enum class PropertyStorage
	{
		NotSaved,	 // not in the text at all
		OwnKey,		 // under its own key, written and read by the table
		WithinOther	 // inside another value the owner writes itself (a vector, a sub-object)
	};

	template <typename Owner>
	class PropertyTable
	{
	public:
		using Names = std::array<const char *, 3>;

		// Where the text keeps a property: its own key (by default its first
		// name), part of another value, or nowhere.
		struct Text
		{
			PropertyStorage storage = PropertyStorage::OwnKey;
			const char *key = nullptr;
		};
		static constexpr Text OwnKey(const char *key = nullptr) { return {PropertyStorage::OwnKey, key}; }
		static constexpr Text kWithinOther{PropertyStorage::WithinOther, nullptr};
		static constexpr Text kNotSaved{PropertyStorage::NotSaved, nullptr};

		// Bounds of a set by name; NaN (floats) or an empty range (ints) leaves
		// that side open. NaN values pass through a float range. A positive
		// range refuses, with a report, a value that is not finite and greater
		// than 0 (a distance or size the renderer divides by or scales a table
		// with, where infinity makes 0 times it NaN) and keeps the one held.
		struct Range
		{
			float lowest = NAN, highest = NAN;
			bool positive = false;
		};
		static constexpr Range kPositive{NAN, NAN, true};
		struct IntRange
		{
			int lowest = 1, highest = 0;
		};

		struct Property
		{
			PropertyType type = PropertyType::Float;
			Names names{};
			float (*getFloat)(const Owner &) = nullptr;
			void (*setFloat)(Owner &, float) = nullptr; // null: read-only
			int (*getInt)(const Owner &) = nullptr;
			void (*setInt)(Owner &, int) = nullptr; // null: read-only
			Range range;
			IntRange intRange;
			Text text;

			const char *Name() const { return names[0]; }
			const char *TextKey() const { return text.key ? text.key : names[0]; }
			bool Settable() const { return type == PropertyType::Float ? setFloat != nullptr : setInt != nullptr; }
			bool IsInt() const { return type != PropertyType::Float; }
			bool Answers(const char *name) const
			{
				for (const char *n : names)
					if (n && NamesEqual(name, n))
						return true;
				return false;
			}
		};

		// A float, int or bool member reached through the member pointers of
		// Path (a member of a member for more than one).
		template <auto... Path>
		static Property Float(Names names, Text text = OwnKey(), Range range = {})
		{
			Property p = Make(PropertyType::Float, names, text);
			p.getFloat = [](const Owner &o) { return float(Reach<Path...>(o)); };
			p.setFloat = [](Owner &o, float v) { Reach<Path...>(o) = v; };
			p.range = range;
			return p;
		}
		template <auto... Path>
		static Property Int(Names names, Text text = OwnKey(), IntRange range = {})
		{
			Property p = Make(PropertyType::Int, names, text);
			p.getInt = [](const Owner &o) { return int(Reach<Path...>(o)); };
			p.setInt = [](Owner &o, int v) { Reach<Path...>(o) = v; };
			p.intRange = range;
			return p;
		}
		template <auto... Path>
		static Property Bool(Names names, Text text = OwnKey())
		{
			Property p = Make(PropertyType::Bool, names, text);
			p.getInt = [](const Owner &o) { return Reach<Path...>(o) ? 1 : 0; };
			p.setInt = [](Owner &o, int v) { Reach<Path...>(o) = v != 0; };
			return p;
		}
		// A value of the type read with Get and written with Set (member
		// function or member pointers, as std::invoke takes them) on the owner
		// or, with Path, on the member it names: the setter's own limits and
		// side effects apply.
		template <PropertyType type, auto Get, auto Set, auto... Path>
		static Property Through(Names names, Text text = OwnKey())
		{
			Property p = Make(type, names, text);
			if constexpr (type == PropertyType::Float)
			{
				p.getFloat = [](const Owner &o) { return float(std::invoke(Get, ReachOrSelf<Path...>(o))); };
				p.setFloat = [](Owner &o, float v) { std::invoke(Set, ReachOrSelf<Path...>(o), v); };
			}
			else
			{
				// A bool reads as 1 or 0 and takes any non-zero value as true.
				p.getInt = [](const Owner &o) { return int(std::invoke(Get, ReachOrSelf<Path...>(o))); };
				p.setInt = [](Owner &o, int v) {
					if constexpr (type == PropertyType::Bool)
						std::invoke(Set, ReachOrSelf<Path...>(o), v != 0);
					else
						std::invoke(Set, ReachOrSelf<Path...>(o), v);
				};
			}
			return p;
		}
		// Values that are computed or kept elsewhere; a null setter makes the
		// property read-only.
		static Property Float(Names names, float (*get)(const Owner &), void (*set)(Owner &, float), Text text)
		{
			Property p = Make(PropertyType::Float, names, text);
			p.getFloat = get;
			p.setFloat = set;
			return p;
		}
		static Property Int(Names names, int (*get)(const Owner &), void (*set)(Owner &, int), Text text,
							PropertyType type = PropertyType::Int)
		{
			Property p = Make(type, names, text);
			p.getInt = get;
			p.setInt = set;
			return p;
		}

		PropertyTable(std::initializer_list<Property> properties) : entries(properties) {}

		std::span<const Property> Entries() const { return entries; }

		const Property *Find(const char *name) const
		{
			for (const Property &p : entries)
				if (p.Answers(name))
					return &p;
			return nullptr;
		}
		const Property *FindFloat(const char *name) const
		{
			const Property *p = Find(name);
			return p && !p->IsInt() ? p : nullptr;
		}
		const Property *FindInt(const char *name) const
		{
			const Property *p = Find(name);
			return p && p->IsInt() ? p : nullptr;
		}
		// The value of the float or int property of that name; 0 when there is none.
		float GetFloat(const Owner &owner, const char *name) const
		{
			const Property *p = FindFloat(name);
			return p ? p->getFloat(owner) : 0.0f;
		}
		int GetInt(const Owner &owner, const char *name) const
		{
			const Property *p = FindInt(name);
			return p ? p->getInt(owner) : 0;
		}

		// Stores the value clamped to the property's range; false when no
		// settable property of that kind has the name.
		bool SetFloat(Owner &owner, const char *name, float value) const
		{
			const Property *p = FindFloat(name);
			if (!p || !p->setFloat)
				return false;
			if (p->range.positive && !(value > 0.0f && std::isfinite(value)))
			{
				VANTO_WARN << "SetFloat of \"" << name << "\": " << value << " refused, it must be finite and greater than 0; " << p->getFloat(owner)
						   << " is kept" << std::endl;
				return true;
			}
			if (!std::isnan(p->range.lowest) && value < p->range.lowest)
				value = p->range.lowest;
			if (!std::isnan(p->range.highest) && value > p->range.highest)
				value = p->range.highest;
			p->setFloat(owner, value);
			return true;
		}
		bool SetInt(Owner &owner, const char *name, int value) const
		{
			const Property *p = FindInt(name);
			if (!p || !p->setInt)
				return false;
			if (p->intRange.lowest <= p->intRange.highest)
				value = std::clamp(value, p->intRange.lowest, p->intRange.highest);
			p->setInt(owner, value);
			return true;
		}

		// Writes every property that has its own key.
		void Save(const Owner &owner, crossplatform::TextOutput &out) const
		{
			for (const Property &p : entries)
			{
				if (p.text.storage != PropertyStorage::OwnKey)
					continue;
				if (p.type == PropertyType::Float)
					out.Set(p.TextKey(), p.getFloat(owner));
				else if (p.type == PropertyType::Int)
					out.Set(p.TextKey(), p.getInt(owner));
				else
					out.Set(p.TextKey(), p.getInt(owner) != 0);
			}
		}

		// Reads every property that has its own key straight into its value
		// (no range, no side effect of the owner's setters); a missing key
		// leaves the value as it is. skip(key) leaves a key to the owner.
		template <typename Skip>
		void LoadKeys(Owner &owner, const crossplatform::TextInput &in, Skip skip) const
		{
			for (const Property &p : entries)
			{
				if (p.text.storage != PropertyStorage::OwnKey || !p.Settable() || skip(p.TextKey()))
					continue;
				if (p.type == PropertyType::Float)
					p.setFloat(owner, in.Get(p.TextKey(), p.getFloat(owner)));
				else if (p.type == PropertyType::Int)
					p.setInt(owner, in.Get(p.TextKey(), p.getInt(owner)));
				else
					p.setInt(owner, in.Get(p.TextKey(), p.getInt(owner) != 0) ? 1 : 0);
			}
		}
		void LoadKeys(Owner &owner, const crossplatform::TextInput &in) const
		{
			LoadKeys(owner, in, [](const char *) { return false; });
		}

	private:
		static Property Make(PropertyType type, Names names, Text text)
		{
			Property p;
			p.type = type;
			p.names = names;
			p.text = text;
			return p;
		}
		template <auto First, auto... Rest, typename T>
		static auto &Reach(T &object)
		{
			if constexpr (sizeof...(Rest) == 0)
				return object.*First;
			else
				return Reach<Rest...>(object.*First);
		}
		template <auto... Path, typename T>
		static auto &ReachOrSelf(T &object)
		{
			if constexpr (sizeof...(Path) == 0)
				return object;
			else
				return Reach<Path...>(object);
		}

		std::vector<Property> entries;
	};

	// The generic pass of the settings-text loaders: every key of the text
	// that the owner answers to by name, in the text's order, goes through the
	// owner's by-name setters, read with the current value as its default.
	// skip(name) leaves a key out.
	template <typename Owner, typename Skip>
	void SetPropertiesFromText(Owner &owner, const crossplatform::TextInput &in, Skip skip)
	{
		for (int i = 0; const char *name = in.GetNameAt(i); i++)
		{
			if (skip(name))
				continue;
			if (owner.HasFloat(name))
				owner.SetFloat(name, in.Get(name, owner.GetFloat(name)));
			if (owner.HasInt(name))
			{
				int current;
				if constexpr (requires { owner.GetInt(name, nullptr); })
					current = owner.GetInt(name, nullptr);
				else
					current = owner.GetInt(name);
				owner.SetInt(name, in.Get(name, current));
			}
		}
	}

	template <typename Owner>
	void SetPropertiesFromText(Owner &owner, const crossplatform::TextInput &in)
	{
		SetPropertiesFromText(owner, in, [](const char *) { return false; });
	}
}
