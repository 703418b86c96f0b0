#pragma once
// The compiled effects of the build (the shader-binary folder), each read by
// the engine's effect reader with the SPIR-V modules of its passes reflected:
// what the tests that hold every effect to a table look at.
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Shader.h"
#include "support/RecordingRenderPlatform.h"
#include "tools/EffectCompiler/SpirvReflection.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::test
{
	struct ReflectedModule
	{
		std::string file;
		crossplatform::ShaderType type = crossplatform::SHADERTYPE_VERTEX;
		vulkan::SpirvReflection reflection;
	};

	struct ReflectedPass
	{
		std::string technique; // "group::technique" inside a named group
		std::string name;
		// Every stage, and every pixel-output variant of the pixel stage.
		std::vector<const ReflectedModule *> modules;

		const ReflectedModule *Stage(crossplatform::ShaderType type) const
		{
			for (const ReflectedModule *m : modules)
				if (m->type == type)
					return m;
			return nullptr;
		}
	};

	struct ReflectedEffect
	{
		std::string name;
		std::unique_ptr<crossplatform::Effect> effect;
		std::vector<std::unique_ptr<ReflectedModule>> modules; // each SPIR-V file once
		std::vector<ReflectedPass> passes;
		std::vector<std::string> faults; // files that could not be read or reflected
	};

	// The names of the compiled effects in the build's shader-binary folder, sorted.
	std::vector<std::string> CompiledEffectNames();

	// Reads the effect through the platform and reflects every SPIR-V file its passes name.
	ReflectedEffect ReflectCompiledEffect(RecordingRenderPlatform &platform, const std::string &name);
}
