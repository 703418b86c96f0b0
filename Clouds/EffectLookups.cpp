/*
 * Fills the renderers' own variables by name: each entry holds the address to write, and whatever
 * the effect returns replaces the old value there.
 */
#include "Clouds/EffectLookups.h"

#include "Platform/CrossPlatform/Effect.h"

namespace vanto::clouds
{
	void LookUpTechniques(crossplatform::Effect &effect, std::initializer_list<TechniqueLookup> lookups)
	{
		for (const TechniqueLookup &l : lookups)
			*l.technique = effect.GetTechniqueByName(l.name);
	}

	void LookUpShaderResources(crossplatform::Effect &effect, std::initializer_list<ShaderResourceLookup> lookups)
	{
		for (const ShaderResourceLookup &l : lookups)
			*l.resource = effect.GetShaderResource(l.name);
	}
}
