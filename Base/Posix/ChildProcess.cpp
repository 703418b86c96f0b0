/*
 * Runs one child program with its output and error streams redirected into pipes, and keeps the
 * parent's ends of them. Start sets the process id and the two wait methods clear it, so Running
 * means "not reaped yet" and stays true for a child that has ended but has not been waited for.
 */
#include "Base/Posix/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vanto::os
{
	ChildProcess::~ChildProcess()
	{
		CloseOutput();
		CloseError();
		if (Running())
		{
			// The kill comes first, or the wait could last as long as the child does; the wait
			// then keeps it from staying behind as a zombie.
			Kill();
			Wait();
		}
		if (processFd >= 0)
			close(processFd);
	}

	int ChildProcess::Start(const std::vector<std::string> &arguments)
	{
		if (arguments.empty() || arguments[0].empty())
			return ENOENT;
		if (Running())
			return EBUSY;
		int outPipe[2], errPipe[2];
		if (pipe2(outPipe, O_CLOEXEC) != 0)
			return errno;
		if (pipe2(errPipe, O_CLOEXEC) != 0)
		{
			int e = errno;
			close(outPipe[0]);
			close(outPipe[1]);
			return e;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		// dup2 clears close-on-exec on the child's copies only.
		posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

		std::vector<char *> argv;
		for (const std::string &argument : arguments)
			argv.push_back(const_cast<char *>(argument.c_str()));
		argv.push_back(nullptr);

		pid_t child = -1;
		int result = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// The parent must drop its write ends: while one stays open, reading the pipes never
		// reports the end of the stream.
		close(outPipe[1]);
		close(errPipe[1]);
		if (result != 0)
		{
			close(outPipe[0]);
			close(errPipe[0]);
			return result;
		}
		pid = child;
		outputFd = outPipe[0];
		errorFd = errPipe[0];
		fcntl(outputFd, F_SETFL, fcntl(outputFd, F_GETFL) | O_NONBLOCK);
		fcntl(errorFd, F_SETFL, fcntl(errorFd, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
		processFd = int(syscall(SYS_pidfd_open, pid, 0));
		// Having no descriptor is no failure of Start, so errno is cleared lest a later
		// ERRNO_CHECK report it.
		if (processFd < 0)
			errno = 0;
#endif
		return 0;
	}

	void ChildProcess::CloseOutput()
	{
		if (outputFd >= 0)
			close(outputFd);
		outputFd = -1;
	}

	void ChildProcess::CloseError()
	{
		if (errorFd >= 0)
			close(errorFd);
		errorFd = -1;
	}

	bool ChildProcess::WaitWithoutBlocking(int &status)
	{
		if (!Running())
			return false;
		pid_t result = waitpid(pid, &status, WNOHANG);
		if (result == pid)
		{
			// Once reaped, the id may be given to another process, so Kill must not find it here.
			pid = -1;
			return true;
		}
		return false;
	}

	int ChildProcess::Wait()
	{
		int status = 0;
		if (!Running())
			return status;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		{
		}
		errno = 0;
		pid = -1;
		return status;
	}

	void ChildProcess::Kill()
	{
		if (Running())
			kill(pid, SIGKILL);
	}
}
