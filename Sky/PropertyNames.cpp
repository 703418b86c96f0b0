/*
 * Compares names byte by byte, folding only A to Z to lower case.
 */
#include "Sky/PropertyNames.h"

namespace vanto::sky
{
	namespace
	{
		char Lower(char c)
		{
			return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
		}
	}

	bool NamesEqual(const char *a, const char *b)
	{
		if (!a || !b)
			return false;
		for (; *a && *b; a++, b++)
			if (Lower(*a) != Lower(*b))
				return false;
		// At least one name has ended here, so they match only if both have.
		return *a == *b;
	}

	bool NameStartsWith(const char *name, const char *prefix)
	{
		if (!name || !prefix)
			return false;
		for (; *prefix; name++, prefix++)
			if (!*name || Lower(*name) != Lower(*prefix))
				return false;
		return true;
	}
}
