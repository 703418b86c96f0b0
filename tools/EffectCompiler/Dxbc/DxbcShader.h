#pragma once
// A whole compiled shader: resource definitions, signatures, program and
// statistics in one container, in the order the runtimes expect.
#include "tools/EffectCompiler/Dxbc/DxbcProgram.h"
#include "tools/EffectCompiler/Dxbc/DxbcResourceDefinitions.h"
#include "tools/EffectCompiler/Dxbc/DxbcSignature.h"

namespace vanto::dxbc
{
	struct ShaderParts
	{
		ResourceDefinitions resources;
		std::vector<SignatureElement> inputs, outputs;
		uint32_t temps = 0;
	};

	Bytes WriteShader(const ShaderParts &parts, const Program &program);
}
