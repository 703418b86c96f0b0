#pragma once
// Child processes with their output and error streams on pipes: the POSIX
// counterpart of the Win32 process creation with inherited pipe handles
// (Base/Win32/RunCommandLine.cpp).
#include "Base/NonCopyable.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace vanto::os
{
	class ChildProcess : public base::NonCopyable
	{
	public:
		// Closes the pipes; a child still running is killed and reaped.
		~ChildProcess();

		// Starts arguments[0], searched in PATH, with no shell: standard output
		// and error go to two non-blocking pipes, standard input reads nothing.
		// Returns 0 or the errno value of the failure.
		int Start(const std::vector<std::string> &arguments);

		// Read ends of the pipes; -1 once closed.
		int OutputDescriptor() const { return outputFd; }
		int ErrorDescriptor() const { return errorFd; }
		// A descriptor that becomes readable when the child ends, or -1 when
		// the system offers none (poll with WaitWithoutBlocking instead).
		int ProcessDescriptor() const { return processFd; }
		void CloseOutput();
		void CloseError();

		// Reaps the child if it has ended; true then, with its wait status.
		bool WaitWithoutBlocking(int &status);
		// Reaps the child, waiting for it; returns its wait status.
		int Wait();
		void Kill();
		bool Running() const { return pid > 0; }

	private:
		pid_t pid = -1;
		int outputFd = -1;
		int errorFd = -1;
		int processFd = -1;
	};
}
