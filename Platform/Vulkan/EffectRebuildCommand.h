#pragma once
// The argument vector with which a loading effect runs the effect compiler
// when the engine source root is known. Pure: the caller reads the
// environment and runs the program (never through a shell).
#include <string>
#include <vector>

namespace vanto::vulkan
{
	struct EffectRebuildSettings
	{
		int buildMode = 2;              // bit 2: rebuild on load; bit 1: force (-F)
		std::string sourceRoot;         // value of VANTO
		std::string buildRoot;          // value of VANTO_BUILD; the source root when empty
		std::string platformName;       // "Vulkan"; blanks are dropped
		std::string configFileName;     // "GLSL/GLSL.json", relative to the platform's source folder
		std::string shaderBinaryPath;   // where the compiled effects go
		std::string effectName;         // the name given to Load, without extension
		std::string sourceFile;         // a source found elsewhere; empty: the EKT folder's <effectName>.ekt
	};

	// Empty when nothing is to be rebuilt: build mode without bit 2, or no
	// source root. The compiler is the build's own, in <build root>/bin/Ekt.
	std::vector<std::string> BuildEffectRebuildCommand(const EffectRebuildSettings &settings);
}
