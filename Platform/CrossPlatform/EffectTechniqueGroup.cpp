/*
 * Owns its techniques through the name map; the index map and the name cache hold the same
 * pointers, so the destructor deletes through the name map alone.
 */
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"

namespace vanto::crossplatform
{
	EffectTechniqueGroup::~EffectTechniqueGroup()
	{
		for (auto &entry : techniques)
			delete entry.second;
		techniques.clear();
		techniques_by_index.clear();
		charMap.clear();
	}

	EffectTechnique *EffectTechniqueGroup::GetTechniqueByName(const char *name)
	{
		if (!name)
			return nullptr;
		auto cached = charMap.find(name);
		if (cached != charMap.end())
			return cached->second;
		auto it = techniques.find(name);
		// A miss is not cached, so a technique added later under this name is still found.
		if (it == techniques.end())
			return nullptr;
		charMap[name] = it->second;
		return it->second;
	}

	EffectTechnique *EffectTechniqueGroup::GetTechniqueByIndex(int index) const
	{
		auto it = techniques_by_index.find(index);
		return it == techniques_by_index.end() ? nullptr : it->second;
	}

	void EffectTechniqueGroup::ClearTechniqueOptions(TechniqueFilter clear)
	{
		ClearOptionsByIndex([this](int index) { return GetTechniqueByIndex(index); }, clear);
	}
}
