#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vanto::base
{
	using CommandOutputCallback = std::function<void(const std::string &)>;

	// Runs a program (no shell: the command line is split into arguments) and
	// waits for it. Its standard output and error go to the callback, chunk by
	// chunk, or without one to std::cout and std::cerr unchanged. Returns true
	// only when the program ran and exited with code 0; a program that stays
	// silent (no output, not ended) for the time-out is killed and reported.
	bool RunCommandLine(const char *commandLine, CommandOutputCallback outputCallback, int timeoutMilliseconds = 60000);
	// The same with the arguments already separated (arguments[0] is the program).
	bool RunCommandLine(const std::vector<std::string> &arguments, CommandOutputCallback outputCallback, int timeoutMilliseconds = 60000);
}
