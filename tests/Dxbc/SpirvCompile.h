#pragma once
// SPIR-V of one entry point of a GLSL source (ours or a test fixture), as the
// effect compiler makes it; empty, with a test failure, when glslang fails.
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dxbc::test
{
	std::vector<uint32_t> CompileGlsl(const std::string &source, const std::string &stage, const std::string &entry);
}
