/*
 * Fills a renderer's technique and resource variables from an effect by name, writing through the
 * pointers each lookup carries.
 */
#include "Platform/CrossPlatform/EffectLookups.h"

#include "Platform/CrossPlatform/Effect.h"

namespace vanto::crossplatform
{
	void LookUpTechniques(Effect &effect, std::initializer_list<TechniqueLookup> lookups)
	{
		for (const TechniqueLookup &l : lookups)
			*l.technique = effect.GetTechniqueByName(l.name);
	}

	void LookUpShaderResources(Effect &effect, std::initializer_list<ShaderResourceLookup> lookups)
	{
		for (const ShaderResourceLookup &l : lookups)
			*l.resource = effect.GetShaderResource(l.name);
	}

	ShaderResource DeclaredResource(Effect &effect, const char *name)
	{
		// Asking for the details first keeps an undeclared name from reaching GetShaderResource.
		return effect.GetTextureDetails(name) ? effect.GetShaderResource(name) : ShaderResource();
	}
}
