#pragma once
// A named group of techniques; the default group has the empty name.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/EffectTechnique.h"

#include <map>
#include <string>
#include <unordered_map>

namespace vanto::crossplatform
{
	class EffectTechniqueGroup : public base::NonCopyable
	{
	public:
		// Deletes every technique of the group.
		~EffectTechniqueGroup();

		// Hits are cached by the address of the caller's name text.
		EffectTechnique *GetTechniqueByName(const char *name);
		// Null for an index the group does not hold.
		EffectTechnique *GetTechniqueByIndex(int index) const;
		// Clears the option of each technique, by index from 0 while one
		// exists (at most 100), that clear accepts by full name (every one
		// when clear is null).
		void ClearTechniqueOptions(TechniqueFilter clear = nullptr);

		std::unordered_map<const char *, EffectTechnique *> charMap;
		std::map<std::string, EffectTechnique *> techniques;
		std::map<int, EffectTechnique *> techniques_by_index;
	};
}
