// Ekt: the effect compiler. Builds one effect source into its ".ekto" file and
// SPIR-V shaders (or DXBC ones and the Direct3D 11 ".fxo"):
//   Ekt effect.ekt -I"dir;dir" -Pconfig.json -Ooutput [-Mintermediate] [-F] [-DNAME[=VALUE]]... [--depfile file] [--spirv-from folder]
#include "tools/EffectCompiler/EffectCompiler.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
	using namespace vanto::vulkan;
	std::vector<std::string> args(argv + 1, argv + argc);
	CompilerOptions options;
	CompilerConfig config;
	std::string error;
	if (!ParseCompilerArguments(args, options, error) || !ReadCompilerConfig(options.configFile, config, error))
	{
		std::cerr << "Ekt: error: " << error
				  << "\nusage: Ekt effect.ekt -I\"dir;dir\" -Pconfig.json -Ooutput [-Mintermediate] [-F] [-DNAME[=VALUE]]... [--depfile file] [--spirv-from folder]"
				  << std::endl;
		return 2;
	}
	// Faults are reported where they are found; anything thrown past that
	// still ends in one line and a failed build step.
	try
	{
		return EffectCompiler(options, config, std::cerr).Run();
	}
	catch (const std::exception &e)
	{
		std::cerr << "Ekt: error: " << options.sourceFile << ": " << e.what() << std::endl;
		return 1;
	}
}
