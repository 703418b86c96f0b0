/*
 * Builds EffectDefineOptions records: the overloads for one, two or three values all pass their
 * arguments to Make, which copies the texts into the record.
 */
#include "Platform/CrossPlatform/EffectDefineOptions.h"

namespace vanto::crossplatform
{
	namespace
	{
		EffectDefineOptions Make(const char *name, std::initializer_list<const char *> options)
		{
			EffectDefineOptions o;
			// A null name or value becomes an empty string, since std::string must not be built
			// from a null pointer.
			o.name = name ? name : "";
			for (const char *option : options)
				o.options.push_back(option ? option : "");
			return o;
		}
	}

	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1)
	{
		return Make(name, {option1});
	}

	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1, const char *option2)
	{
		return Make(name, {option1, option2});
	}

	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1, const char *option2, const char *option3)
	{
		return Make(name, {option1, option2, option3});
	}
}
