#pragma once
// SPIR-V of one entry point of a GLSL source (ours or a test fixture), as the
// effect compiler makes it; empty, with a test failure, when glslang fails.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vanto::dxbc::test
{
	// A folder of this run's own for the tests' scratch sources, which CompileGlsl includes from:
	// test programs of other builds share the temporary folder and removed each other's files.
	const std::filesystem::path &ScratchSources();
	std::vector<uint32_t> CompileGlsl(const std::string &source, const std::string &stage, const std::string &entry);
	// The module with each instruction's opcode replaced by what change gives for it (GLSL
	// reaches some instructions only through others of the same operands).
	std::vector<uint32_t> WithOpcodes(std::vector<uint32_t> words, const std::function<uint16_t(uint16_t)> &change);
}
