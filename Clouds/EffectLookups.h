#pragma once
#include "Platform/CrossPlatform/Forward.h"

#include <initializer_list>

namespace vanto::crossplatform
{
	struct ShaderResource;
}

namespace vanto::clouds
{
	// A renderer's technique or shader resource, and the name its effect gives it.
	struct TechniqueLookup
	{
		crossplatform::EffectTechnique **technique;
		const char *name;
	};

	struct ShaderResourceLookup
	{
		crossplatform::ShaderResource *resource;
		const char *name;
	};

	// Each one looked up by its name in the effect: what the renderers do after
	// every (re)load of their effect.
	void LookUpTechniques(crossplatform::Effect &effect, std::initializer_list<TechniqueLookup> lookups);
	void LookUpShaderResources(crossplatform::Effect &effect, std::initializer_list<ShaderResourceLookup> lookups);
}
