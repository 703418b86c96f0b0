/*
 * Compiles one GLSL entry point to SPIR-V by running glslangValidator on a generated wrapper, and
 * swaps opcodes in finished modules. CompileGlsl works in a subfolder of ScratchSources, reads the
 * output back as words and removes the subfolder, while the scratch folder itself lasts until the
 * process ends. The subfolder and its file names are fixed, so two compilations must not overlap
 * within one process.
 */
#include "SpirvCompile.h"
#include "Platform/Vulkan/BindingOffsets.h"
#include "tools/EffectCompiler/EffectCompiler.h"
#include "tools/EffectCompiler/ProgramRunner.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace vanto::dxbc::test
{
	namespace
	{
		const std::string kGlsl = std::string(VANTO_SOURCE_DIR) + "/Platform/Vulkan/GLSL";
		const std::string kFixtures = std::string(VANTO_SOURCE_DIR) + "/tests/Dxbc/fixtures";
		const std::string kSharedSl = std::string(VANTO_SOURCE_DIR) + "/Platform/CrossPlatform/SL";
	}

	const fs::path &ScratchSources()
	{
		// Created on the first call and destroyed at normal process exit. The removal takes an
		// error code because an exception leaving a destructor would end the program.
		static const struct Scratch
		{
			fs::path dir = fs::temp_directory_path() / ("dxbc-sources-" + std::to_string(std::random_device{}()));
			Scratch() { fs::create_directories(dir); }
			~Scratch()
			{
				std::error_code ignored;
				fs::remove_all(dir, ignored);
			}
		} scratch;
		return scratch.dir;
	}

	std::vector<uint32_t> CompileGlsl(const std::string &source, const std::string &stage, const std::string &entry)
	{
		fs::path dir = ScratchSources() / "compile";
		fs::create_directories(dir);
		fs::path wrapper = dir / "wrapper.glsl", out = dir / "out.spv";
		// The temporary stream is closed at the end of this statement, so the text is on disk
		// before glslang opens it.
		std::ofstream(wrapper) << vanto::vulkan::PreambleWrapper(source);
		const char *macro = stage == "vert" ? "VANTO_VERTEX_SHADER" : stage == "frag" ? "VANTO_PIXEL_SHADER" : "VANTO_COMPUTE_SHADER";
		// GLSL's entry point is main, so the chosen function is renamed by a macro: entry CS
		// becomes -DCS=main.
		std::vector<std::string> argv = {"glslangValidator", "--quiet", "--target-env", "vulkan1.0", "-S", stage,
										 std::string("-D") + macro + "=1", "-D" + entry + "=main"};
		for (const auto &d : vanto::vulkan::bindings::kGlslBindingDefines)
			argv.push_back("-D" + std::string(d.name) + "=" + std::to_string(d.value));
		argv.insert(argv.end(), {"-I" + kGlsl, "-I" + kSharedSl, "-I" + kFixtures, "-I" + dir.string(), "-I" + ScratchSources().string(), "-o", out.string(), wrapper.string()});
		vanto::vulkan::ProgramResult r = vanto::vulkan::RunProgram(argv);
		EXPECT_EQ(r.exitCode, 0) << r.output;
		const std::string bytes = vanto::test::ReadFile(out);
		std::vector<uint32_t> words(bytes.size() / 4);
		if (!words.empty())
			std::memcpy(words.data(), bytes.data(), words.size() * 4);
		fs::remove_all(dir);
		return words;
	}

	std::vector<uint32_t> WithOpcodes(std::vector<uint32_t> words, const std::function<uint16_t(uint16_t)> &change)
	{
		// A SPIR-V header is five words long. Each instruction then starts with a word holding its
		// length in the upper half and its opcode in the lower, so 0x000500b8 is opcode 184 in
		// five words. Only the lower half is replaced, which keeps the operands and the walk
		// intact.
		for (size_t at = 5; at < words.size();)
		{
			const uint32_t length = words[at] >> 16;
			// A length of 0 would keep the loop on the same word for ever, so the words from there
			// on are returned unchanged.
			if (!length)
				break;
			words[at] = (words[at] & 0xffff0000u) | change(uint16_t(words[at] & 0xffffu));
			at += length;
		}
		return words;
	}
}
