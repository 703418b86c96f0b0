#pragma once
// The effect compiler's command line with which a loading effect brings its
// compiled effect file and DXBC shaders up to date when the engine source root
// (VANTO) is known and the shader build mode asks for it. Pure: the caller
// reads the environment and runs the program, never through a shell.
#include <string>
#include <vector>

namespace vanto::dx12
{
	enum class PathStyle
	{
		Windows, // "\" between folders, the compiler is Ekt.exe
		Posix	 // "/" between folders
	};

	struct EffectRebuildSettings
	{
		int buildMode = 2;			  // flag 2: rebuild on load; flag 1: force (-F)
		std::string sourceRoot;		  // value of VANTO
		std::string shaderBinaryPath; // the compiled-shader folder, where the outputs go
		std::string effectName;		  // the name given to Load, without extension
	};

	struct EffectRebuildCommand
	{
		std::string program;			// the compiler
		std::string commandLine;		// the whole line, options quoted, as a Windows process takes it
		std::vector<std::string> argv;	// the same, one argument each (program first), unquoted
		std::string refusal;			// why nothing is run, when a path cannot be written safely
		bool Empty() const { return argv.empty(); }
	};

	// Empty when nothing is to be run: build mode without flag 2, no source
	// root, or a path holding a double quote or a line break (which would
	// change what the command line says; refusal tells which).
	EffectRebuildCommand BuildEffectRebuildCommand(const EffectRebuildSettings &settings, PathStyle style);
}
