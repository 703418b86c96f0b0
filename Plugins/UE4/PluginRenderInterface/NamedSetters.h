#pragma once
// A list of named settings of the plug-in renderer, each a name (or
// '|'-separated alternatives) and what setting it does: Apply walks the
// list in order and the first entry that matches and takes the value decides.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include <cstddef>

namespace vanto::properties
{
	template <typename Value>
	struct Setter
	{
		const char *names; // '|'-separated alternatives
		// False when the entry's owner is missing and the name goes on down the list.
		bool (*set)(PluginCelvaneRenderer &renderer, const Owners &o, Value value);
	};

	// True when an entry took the value.
	template <typename Value, size_t N>
	bool Apply(const Setter<Value> (&list)[N], PluginCelvaneRenderer &renderer, const Owners &o, const char *name, Value value)
	{
		for (const Setter<Value> &entry : list)
			if (IsOneOf(name, entry.names) && entry.set(renderer, o, value))
				return true;
		return false;
	}
}

// Runs the statement on the owner (as x) when it exists; the name is matched either way.
#define VANTO_SET(type, names, owner, statement)                                                                \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &r, const ::vanto::properties::Owners &o, type value) {                 \
			(void)r;                                                                                            \
			if (auto *x = o.owner)                                                                              \
			{                                                                                                   \
				statement;                                                                                      \
			}                                                                                                   \
			return true;                                                                                        \
		}                                                                                                       \
	}
// Runs the statement on the renderer (as r).
#define VANTO_SET_OWN(type, names, statement)                                                                   \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &r, const ::vanto::properties::Owners &, type value) {                  \
			statement;                                                                                          \
			return true;                                                                                        \
		}                                                                                                       \
	}
