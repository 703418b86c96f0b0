#pragma once
// Runs a program from an argument vector (never through a shell) and waits
// for it, collecting what it writes to standard output and standard error.
#include <string>
#include <vector>

namespace vanto::vulkan
{
	struct ProgramResult
	{
		bool started = false;
		int exitCode = -1;  // -1 when the program did not start or was killed
		std::string output; // standard output and standard error, interleaved
	};

	// argv[0] is looked up on PATH when it holds no '/'.
	ProgramResult RunProgram(const std::vector<std::string> &argv);
}
