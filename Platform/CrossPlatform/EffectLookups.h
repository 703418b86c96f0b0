#pragma once
// What a renderer does after every (re)load of its effect: look up its
// techniques and shader resources by the names the effect gives them.
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"

#include <initializer_list>

namespace vanto::crossplatform
{
	// A renderer's technique or shader resource, and the name its effect gives it.
	struct TechniqueLookup
	{
		EffectTechnique **technique;
		const char *name;
	};

	struct ShaderResourceLookup
	{
		ShaderResource *resource;
		const char *name;
	};

	void LookUpTechniques(Effect &effect, std::initializer_list<TechniqueLookup> lookups);
	void LookUpShaderResources(Effect &effect, std::initializer_list<ShaderResourceLookup> lookups);

	// The effect's resource of that name; an invalid one, quietly, when the
	// effect does not declare it, since binding an invalid resource does nothing.
	ShaderResource DeclaredResource(Effect &effect, const char *name);
}
