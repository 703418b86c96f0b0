/*
 * Matches property names in place, without copying: lists are walked character by character, and a
 * prefix is cut by moving the pointer, so results point into the caller's string.
 */
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include <cstring>

namespace vanto::properties
{
	namespace
	{
		char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
	}

	bool IsOneOf(const char *name, const char *alternatives)
	{
		if (!name)
			return false;
		for (const char *a = alternatives;; ++a)
		{
			const char *n = name;
			while (*a && *a != '|' && *n && Lower(*a) == Lower(*n))
				++a, ++n;
			if ((*a == '|' || *a == 0) && *n == 0)
				return true;
			// "rain" against "rainbow|rain" stops at the "b", so the rest of "rainbow" is skipped
			// before the next try.
			while (*a && *a != '|')
				++a;
			if (*a == 0)
				return false;
		}
	}

	const char *AfterPrefix(const char *name, const char *prefix)
	{
		const size_t length = std::strlen(prefix);
		return name && std::strncmp(name, prefix, length) == 0 ? name + length : nullptr;
	}

	const char *WithoutRenderPrefix(const char *name)
	{
		const char *rest = AfterPrefix(name, "render:");
		return rest ? rest : name;
	}
}
