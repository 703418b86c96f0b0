#pragma once
// How the plug-in renderer's property lists match names: whole names ASCII
// case-insensitively, prefixes only as written.
namespace vanto::properties
{
	// True when name equals one of the '|'-separated alternatives.
	bool IsOneOf(const char *name, const char *alternatives);
	// The rest of name after prefix when name begins with it, case included; else null.
	const char *AfterPrefix(const char *name, const char *prefix);
	// The setters of booleans, integers and floats ignore a leading "render:".
	const char *WithoutRenderPrefix(const char *name);
}
