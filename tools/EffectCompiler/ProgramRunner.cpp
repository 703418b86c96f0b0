/*
 * Starts a child with posix_spawnp, sends its output and errors into one pipe, reads that pipe to
 * its end and then collects the exit status. The parent has to close its own write end before
 * reading, or the end of the pipe never comes. Reading comes before waiting, since a child blocked
 * on a full pipe would not exit.
 */
#include "tools/EffectCompiler/ProgramRunner.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vanto::vulkan
{
	ProgramResult RunProgram(const std::vector<std::string> &argv)
	{
		ProgramResult result;
		if (argv.empty())
			return result;
		int fds[2];
		if (pipe(fds) != 0)
		{
			result.output = std::string("pipe failed: ") + std::strerror(errno);
			return result;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
		posix_spawn_file_actions_addclose(&actions, fds[1]);

		// posix_spawnp takes a null-terminated array of mutable pointers; these point into argv,
		// which outlives the call.
		std::vector<char *> args;
		for (const std::string &a : argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);

		pid_t pid = 0;
		int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);
		if (err != 0)
		{
			close(fds[0]);
			result.output = "could not start " + argv[0] + ": " + std::strerror(err);
			return result;
		}
		result.started = true;
		char buffer[4096];
		for (;;)
		{
			ssize_t n = read(fds[0], buffer, sizeof(buffer));
			if (n > 0)
				result.output.append(buffer, size_t(n));
			else if (n == 0 || errno != EINTR)
				break;
		}
		close(fds[0]);
		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		{
		}
		// A child ended by a signal has no exit status, so exitCode stays -1 while started is
		// true.
		if (WIFEXITED(status))
			result.exitCode = WEXITSTATUS(status);
		return result;
	}
}
