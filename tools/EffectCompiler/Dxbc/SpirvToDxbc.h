#pragma once
// Translates one shader stage from SPIR-V (as glslang writes it from our
// GLSL) to a shader-model-5.0 DXBC blob: the program, its signatures and
// resource definitions. Registers follow the engine's slots: constant
// buffer slot n is b n, texture and structured-buffer slot n is t n,
// read-write slot n is u n, sampler slot n is s n (the Vulkan binding minus
// its kind's offset). The vertex stage's clip-space y is negated, since
// Direct3D's points up where Vulkan's points down.
//
// What the translator does not cover is refused, never guessed: the error
// names the SPIR-V instruction (and the variable or function where that
// helps), and no blob is made.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dxbc
{
	bool TranslateSpirv(const std::vector<uint32_t> &words, Bytes &blob, std::string &error);
}
