#pragma once
// Runs a program of the build with these arguments (no shell between) and
// waits for it: its exit status, or -1 when it could not start or did not
// exit. Its output goes to the test's own (flushed first, so the two stay in
// order), where the test run's checks read it, or to a file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace vanto::test
{
	// With an output file, the program's standard output goes there instead.
	inline int RunProgram(const char *path, std::vector<std::string> arguments, const std::string &outputFile = "")
	{
		arguments.insert(arguments.begin(), path);
		std::vector<char *> argv;
		for (std::string &a : arguments)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		std::fflush(stdout);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (!outputFile.empty())
			posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		pid_t pid = 0;
		const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (started != 0)
			return -1;
		int status = 0;
		if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
			return -1;
		return WEXITSTATUS(status);
	}
}
