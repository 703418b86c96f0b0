/*
 * Lists the compiled effects in the shader-binary folder and turns one of them into a record that
 * tests can inspect. The effect is loaded through the given platform, then its techniques and
 * passes are walked and each SPIR-V file they name is read and reflected once. Passes point at
 * modules owned by the result, so they are valid only while it lives. Problems are collected as
 * text in the result instead of stopping the walk, so a caller has to look at the faults as well.
 */
#include "CompiledEffects.h"

#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace vanto::test
{
	std::vector<std::string> CompiledEffectNames()
	{
		std::vector<std::string> names;
		for (const fs::directory_entry &e : fs::directory_iterator(VANTO_SHADER_BINARY_DIR))
			if (e.path().extension() == ".ekto")
				names.push_back(e.path().stem().string());
		// A directory iterator gives no particular order; sorting makes the order of the tests'
		// reports repeatable.
		std::sort(names.begin(), names.end());
		return names;
	}

	namespace
	{
		// Opening at the end makes tellg return the file's size. The size is rounded down to whole
		// 4-byte words, so 10 bytes give 2 words.
		bool ReadWords(const fs::path &path, std::vector<uint32_t> &words)
		{
			std::ifstream in(path, std::ios::binary | std::ios::ate);
			if (!in)
				return false;
			std::streamsize bytes = in.tellg();
			in.seekg(0);
			words.resize(size_t(bytes) / 4);
			return bool(in.read(reinterpret_cast<char *>(words.data()), std::streamsize(words.size() * 4)));
		}
	}

	ReflectedEffect ReflectCompiledEffect(RecordingRenderPlatform &platform, const std::string &name)
	{
		ReflectedEffect out;
		out.name = name;
		platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
		out.effect.reset(platform.CreateEffect(name.c_str()));
		if (!out.effect)
		{
			out.faults.push_back("the effect reader gave no effect");
			return out;
		}
		// Files already seen, by name. The raw pointers stay good while the module vector grows,
		// because each module is held by its own unique_ptr.
		std::map<std::string, const ReflectedModule *> byFile;
		auto reflect = [&](const crossplatform::Shader *shader) -> const ReflectedModule * {
			auto known = byFile.find(shader->filename);
			if (known != byFile.end())
				return known->second;
			auto module = std::make_unique<ReflectedModule>();
			module->file = shader->filename;
			module->type = shader->type;
			std::vector<uint32_t> words;
			std::string error;
			// A module that fails is still stored and remembered, so passes that share the file
			// report its fault once.
			if (!ReadWords(fs::path(VANTO_SHADER_BINARY_DIR) / shader->filename, words))
				out.faults.push_back(shader->filename + ": cannot be read");
			else if (!vulkan::ReflectSpirv(words, module->reflection, error))
				out.faults.push_back(shader->filename + ": " + error);
			out.modules.push_back(std::move(module));
			return byFile[shader->filename] = out.modules.back().get();
		};
		for (const auto &[techniqueName, technique] : out.effect->techniques)
			for (const auto &[passName, pass] : technique->passes_by_name)
			{
				ReflectedPass reflected{techniqueName, passName, {}};
				for (const crossplatform::Shader *s : pass->shaders)
					if (s)
						reflected.modules.push_back(reflect(s));
				// The pixel-output variants can include the pass's own pixel stage, which the loop
				// above has already added.
				for (const crossplatform::Shader *s : pass->pixelShaders)
					if (s && s != pass->shaders[crossplatform::SHADERTYPE_PIXEL])
						reflected.modules.push_back(reflect(s));
				out.passes.push_back(std::move(reflected));
			}
		return out;
	}
}
