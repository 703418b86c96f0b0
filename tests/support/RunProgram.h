#pragma once
// Runs a program of the build with these arguments (no shell between) and
// waits for it: its exit status, or -1 when it could not start or did not
// exit. Its output goes to the test's own (flushed first, so the two stay in
// order), where the test run's checks read it.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace vanto::test
{
	inline int RunProgram(const char *path, std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), path);
		std::vector<char *> argv;
		for (std::string &a : arguments)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		std::fflush(stdout);
		pid_t pid = 0;
		if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
			return -1;
		int status = 0;
		if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
			return -1;
		return WEXITSTATUS(status);
	}
}
