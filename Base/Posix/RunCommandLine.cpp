/*
 * Runs a program to its end and passes on what it writes. Both public forms lead to Run, which
 * starts the child and then loops: wait for an event, empty both pipes, check whether the child
 * has ended. The timeout limits silence, not the total running time, because each event starts the
 * count again. Success means a normal exit with code 0.
 */
#include "Base/RunCommandLine.h"
#include "Base/Reports.h"
#include "Base/Posix/ChildProcess.h"
#include "Base/CommandLine.h"
#include "Base/System.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vanto::base
{
	namespace
	{
		// When the system gives no process descriptor, the end of the child is
		// checked at this interval.
		constexpr int fallbackPollMilliseconds = 50;

		// Reads what the pipe holds now, in chunks of at most 4095 bytes.
		// Returns false at the end of the stream.
		bool Drain(int fd, const CommandOutputCallback &callback, std::ostream &fallback)
		{
			char buffer[4096];
			for (;;)
			{
				ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
				if (n > 0)
				{
					std::string chunk(buffer, size_t(n));
					if (callback)
						callback(chunk);
					else
						fallback << chunk << std::flush;
					continue;
				}
				if (n < 0 && errno == EINTR)
					continue;
				// An empty pipe that is still open gives EAGAIN; a count of 0 or another error
				// ends the stream, and the caller then closes the descriptor.
				bool open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
				errno = 0;
				return open;
			}
		}
	}

	static bool Run(const std::vector<std::string> &arguments, const std::string &command, CommandOutputCallback outputCallback, int timeoutMilliseconds);

	bool RunCommandLine(const char *commandLine, CommandOutputCallback outputCallback, int timeoutMilliseconds)
	{
		std::string command = commandLine ? commandLine : "";
		return Run(os::SplitCommandLine(command), command, std::move(outputCallback), timeoutMilliseconds);
	}

	bool RunCommandLine(const std::vector<std::string> &arguments, CommandOutputCallback outputCallback, int timeoutMilliseconds)
	{
		// The joined text serves the reports only. The child gets the arguments as they are, so
		// one that contains spaces stays one argument.
		std::string command;
		for (const std::string &a : arguments)
			command += (command.empty() ? "" : " ") + a;
		return Run(arguments, command, std::move(outputCallback), timeoutMilliseconds);
	}

	// command is the text that reports name the program by.
	static bool Run(const std::vector<std::string> &arguments, const std::string &command, CommandOutputCallback outputCallback, int timeoutMilliseconds)
	{
		if (arguments.empty())
		{
			VANTO_WARN << "Error: Could not find the executable for " << command << std::endl;
			return false;
		}
		os::ChildProcess child;
		int startError = child.Start(arguments);
		if (startError != 0)
		{
			VANTO_WARN << "Error: Could not find the executable for " << command << std::endl;
			return false;
		}

		int silentMilliseconds = 0;
		bool ended = false;
		int status = 0;
		while (!ended)
		{
			// The list is built anew each round because a closed pipe has to drop out: left in,
			// its hang-up would wake poll at once every time.
			std::vector<pollfd> fds;
			if (child.OutputDescriptor() >= 0)
				fds.push_back({child.OutputDescriptor(), POLLIN, 0});
			if (child.ErrorDescriptor() >= 0)
				fds.push_back({child.ErrorDescriptor(), POLLIN, 0});
			bool haveProcessFd = child.ProcessDescriptor() >= 0;
			if (haveProcessFd)
				fds.push_back({child.ProcessDescriptor(), POLLIN, 0});
			// A process descriptor wakes poll when the child ends, so the whole timeout can be
			// waited in one go. Without one the wait is cut into steps: with a timeout of 120 ms
			// the silence counts 50, 100, 150 and stops at the third step.
			int wait = haveProcessFd ? timeoutMilliseconds : std::min(fallbackPollMilliseconds, timeoutMilliseconds);
			int ready = poll(fds.data(), fds.size(), wait);
			if (ready < 0)
			{
				if (errno == EINTR)
				{
					errno = 0;
					continue;
				}
				VANTO_WARN << "Error message: " << os::ErrnoText(errno, 255) << std::endl;
				errno = 0;
				return false;
			}
			// Both pipes are read whichever descriptor woke poll; as they are non-blocking, an
			// idle one returns at once.
			if (child.OutputDescriptor() >= 0 && !Drain(child.OutputDescriptor(), outputCallback, std::cout))
				child.CloseOutput();
			if (child.ErrorDescriptor() >= 0 && !Drain(child.ErrorDescriptor(), outputCallback, std::cerr))
				child.CloseError();
			ended = child.WaitWithoutBlocking(status);
			if (ended || ready > 0)
			{
				// Output or the end of the child counts as a sign of life, so a slow program that
				// keeps writing is not stopped.
				silentMilliseconds = 0;
				continue;
			}
			silentMilliseconds += wait;
			if (silentMilliseconds >= timeoutMilliseconds)
			{
				VANTO_WARN << "Error: no end and no output after " << timeoutMilliseconds << " ms, stopping " << command << std::endl;
				return false; // the child is killed and reaped on the way out
			}
		}
		// Whatever the program wrote just before it ended.
		if (child.OutputDescriptor() >= 0)
			Drain(child.OutputDescriptor(), outputCallback, std::cout);
		if (child.ErrorDescriptor() >= 0)
			Drain(child.ErrorDescriptor(), outputCallback, std::cerr);

		// The wait status packs exit code and signal together, so it is taken apart by the macros
		// and not compared directly.
		if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
			return true;
		if (WIFEXITED(status))
			VANTO_WARN << "Error: exit code " << WEXITSTATUS(status) << " from " << command << std::endl;
		else if (WIFSIGNALED(status))
			VANTO_WARN << "Error: signal " << WTERMSIG(status) << " ended " << command << std::endl;
		return false;
	}
}
