#pragma once
// Property names are matched ASCII case-insensitively, whatever the process
// locale (a Qt host changes it).

namespace vanto::sky
{
	// False when either name is null.
	bool NamesEqual(const char *a, const char *b);
	// True when name begins with prefix, compared case-insensitively.
	bool NameStartsWith(const char *name, const char *prefix);
}
