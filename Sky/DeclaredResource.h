#pragma once
// The effect's resource of that name; an invalid one, quietly, when the
// effect does not declare it, since binding an invalid resource does nothing.
#include "Platform/CrossPlatform/Effect.h"

namespace vanto::sky
{
	inline crossplatform::ShaderResource DeclaredResource(crossplatform::Effect &effect, const char *name)
	{
		return effect.GetTextureDetails(name) ? effect.GetShaderResource(name) : crossplatform::ShaderResource();
	}
}
