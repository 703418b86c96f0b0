/*
 * Looks up a technique's passes by index or name without inserting anything, and switches off the
 * option over a run of techniques that a callback supplies.
 */
#include "Platform/CrossPlatform/EffectTechnique.h"

namespace vanto::crossplatform
{
	EffectTechnique::EffectTechnique(RenderPlatform *r, Effect *e) : renderPlatform(r), effect(e)
	{
	}

	EffectTechnique::~EffectTechnique() = default;

	EffectPass *EffectTechnique::GetPass(int index) const
	{
		auto it = passes_by_index.find(index);
		return it == passes_by_index.end() ? nullptr : it->second;
	}

	EffectPass *EffectTechnique::GetPass(const char *n) const
	{
		if (!n)
			return nullptr;
		auto it = passes_by_name.find(n);
		return it == passes_by_name.end() ? nullptr : it->second;
	}

	void ClearOptionsByIndex(const std::function<EffectTechnique *(int index)> &techniqueAt, TechniqueFilter clear)
	{
		// A gap ends the walk: with techniques at 0, 1 and 3, index 3 is not reached.
		for (int i = 0; i < 100; ++i)
		{
			EffectTechnique *t = techniqueAt(i);
			if (!t)
				break;
			if (!clear || clear(t->name))
				t->SetOption(false);
		}
	}
}
