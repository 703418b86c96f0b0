#pragma once
#include <map>
#include <string>
#include <vector>

namespace vanto::crossplatform
{
	// A preprocessor define and the values it takes when effect variants are built.
	struct EffectDefineOptions
	{
		std::string name;
		std::vector<std::string> options;
	};

	using EffectDefines = std::map<std::string, std::string>;

	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1);
	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1, const char *option2);
	EffectDefineOptions CreateDefineOptions(const char *name, const char *option1, const char *option2, const char *option3);
}
