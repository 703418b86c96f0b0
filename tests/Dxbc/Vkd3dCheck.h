#pragma once
// Runs a DXBC blob through vkd3d-shader (DXBC to SPIR-V) and validates what
// comes back with SPIRV-Tools; the disassembly lets a test look for the
// instructions a token should have become.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"

#include <string>

namespace vanto::dxbc::test
{
	struct Vkd3dResult
	{
		bool compiled = false, valid = false;
		std::string messages;	 // vkd3d-shader's and the validator's
		std::string disassembly; // of the SPIR-V, when it compiled
	};

	Vkd3dResult CompileWithVkd3d(const Bytes &blob);
}
