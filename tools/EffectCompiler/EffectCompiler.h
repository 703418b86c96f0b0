#pragma once
// Builds one effect: compiles every shader stage and variant its source names
// from GLSL to SPIR-V, validates the SPIR-V and its descriptor bindings, and
// writes the compiled ".ekto" file beside the SPIR-V files.
#include "tools/EffectCompiler/EffectSource.h"
#include "tools/EffectCompiler/SpirvReflection.h"

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	struct CompilerOptions
	{
		std::string sourceFile;                // the ".ekt" file
		std::vector<std::string> includePaths; // searched in order for shader files and includes
		std::string configFile;                // JSON: tool names and the target environment
		std::string outputDir;                 // ".ekto" and ".spv" files
		std::string intermediateDir;           // dependency records
		std::string depFile;                   // optional Makefile-style depfile for the build system
		// A DXBC build's SPIR-V taken from this folder, where a SPIR-V build of
		// the same effect from the same shader sources wrote it, instead of
		// compiling every shader a second time.
		std::string spirvFrom;
		std::vector<std::string> defines;      // "NAME" or "NAME=VALUE", given to every shader
		bool force = false;                    // rebuild even when up to date
	};

	// Tools and settings read from the configuration file.
	struct CompilerConfig
	{
		std::string glslang = "glslangValidator";
		std::string spirvVal = "spirv-val";
		std::string targetEnvironment = "vulkan1.0";
		// "spirv" writes the SPIR-V the ".ekto" names; "dxbc" translates each
		// stage to Direct3D bytecode (shader model 5.0) and names that,
		// keeping the SPIR-V in the intermediate folder.
		std::string shaderFormat = "spirv";
		// Folders searched after the include paths, relative to the
		// configuration file (a back end whose shaders live elsewhere).
		std::vector<std::string> includeFolders;
	};

	// One compiled shader stage as the ".ekto" names it.
	struct CompiledShader
	{
		std::string fileName; // SPIR-V file in the output folder
		std::string uses;     // e.g. "c:(7) t:(0) s:(4)"
		SpirvReflection reflection;
	};

	// The GLSL dialect of every effect shader, in one place: the compiler puts
	// these lines before each source that names no #version of its own.
	extern const char *const kGlslPreamble;

	// True when a source names its own #version; it then compiles as written.
	bool NamesItsOwnVersion(const std::string &glsl);

	// What the compiler compiles for a source without its own #version: the
	// preamble, then the source included by name, so that glslang's
	// messages name the source's own file and lines.
	std::string PreambleWrapper(const std::string &sourceFileName);

	// Parses the command line; false with a message for bad arguments.
	bool ParseCompilerArguments(const std::vector<std::string> &args, CompilerOptions &options, std::string &error);

	// Reads the configuration; a missing file name keeps the defaults.
	bool ReadCompilerConfig(const std::string &file, CompilerConfig &config, std::string &error);

	// The SPIR-V file name of one stage and variant: letters, digits and
	// underscores, one dot, so that the effect reader's pattern takes it whole.
	std::string SpirvFileName(const std::string &effectName, const std::string &stage, const ShaderReference &ref);

	// The compiled Direct3D 11 effect beside a DXBC ".ekto": the effect's
	// name, each define's name and value (in name order) written together,
	// ".fxo", as the Direct3D 11 effect cache names it.
	std::string FxoFileName(const std::string &effectName, const std::vector<std::string> &defines);

	// True when this build of the compiler can write the format.
	bool WritesShaderFormat(const std::string &format);

	// The uses text of a module's resources (only those the entry point reaches).
	std::string ResourceUses(const SpirvReflection &reflection);

	// Faults of a module against the binding rules (BindingOffsets.h): set 0;
	// every resource at its slot plus its kind's offset; separate images and
	// samplers; explicit formats on storage images that are read.
	std::vector<std::string> CheckBindings(const SpirvReflection &reflection);

	// The text of the ".ekto" file (CR LF line ends). Constant buffers, when
	// given, are declared as "ConstantBuffer name slot" lines, which the
	// Direct3D 11 runtime reads and the effect file reader skips.
	std::string WriteEkto(const EffectSource &source, const std::map<const PassKey *, CompiledShader> &shaders,
						  const std::vector<SpirvResource> &declared, const std::vector<SpirvResource> &constantBuffers = {});

	class EffectCompiler
	{
	public:
		EffectCompiler(CompilerOptions options, CompilerConfig config, std::ostream &log);
		// 0 on success (also when up to date), 1 on any fault.
		int Run();

	private:
		bool UpToDate(const std::string &ekto) const;
		bool CompileShader(const PassKey &key, const std::string &technique, CompiledShader &out);
		bool TakeShader(const PassKey &key, const std::string &technique, CompiledShader &out);
		bool Reflect(const PassKey &key, const std::string &spirvPath, CompiledShader &out);
		bool WriteDxbc(const PassKey &key, const std::string &technique, const std::string &spirvPath, CompiledShader &out);
		bool WriteFxo(const std::string &ekto);
		// The shader with the command line's defines after its own.
		ShaderReference WithCommandLineDefines(const ShaderReference &ref) const;
		std::string FindSource(const std::string &file) const;
		void Error(int line, const std::string &message);

		CompilerOptions options;
		CompilerConfig config;
		std::ostream &log;
		std::string effectName;
		std::vector<std::string> dependencies;
		std::vector<std::string> outputs;
		std::map<std::string, CompiledShader> compiledByName;
		int errors = 0;
	};
}
