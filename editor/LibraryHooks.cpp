#include "editor/LibraryHooks.h"
#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vanto::editor
{
	namespace
	{
		struct sigaction previousSegvAction;

		// Reports the fault and hands it to whatever handled it before the
		// library was loaded. Throwing from here (as a Windows structured
		// exception would allow) is undefined on Linux, so the fault keeps the
		// behaviour the host chose: its handler runs, or the process ends.
		void AccessViolation(int signal, siginfo_t *info, void *context)
		{
			static const char text[] = "Access violation\n";
			ssize_t written = write(STDERR_FILENO, text, sizeof(text) - 1);
			(void)written;
			const struct sigaction &previous = previousSegvAction;
			if (previous.sa_flags & SA_SIGINFO)
			{
				if (previous.sa_sigaction)
					previous.sa_sigaction(signal, info, context);
				return;
			}
			if (previous.sa_handler == SIG_IGN)
				return;
			if (previous.sa_handler != SIG_DFL)
			{
				previous.sa_handler(signal);
				return;
			}
			// The default action: a fault re-executes and ends the process on
			// return; a raised signal needs raising again.
			struct sigaction standard = {};
			standard.sa_handler = SIG_DFL;
			sigemptyset(&standard.sa_mask);
			sigaction(SIGSEGV, &standard, nullptr);
			if (info && info->si_code <= 0)
				raise(signal);
		}

		struct Attachment
		{
			// The stream comes first so the reports of what follows reach it.
			VisualStudioDebugOutput output{true, nullptr, 128, nullptr};

			Attachment()
			{
				struct sigaction guard = {};
				guard.sa_sigaction = AccessViolation;
				guard.sa_flags = SA_SIGINFO;
				sigemptyset(&guard.sa_mask);
				sigaction(SIGSEGV, &guard, &previousSegvAction);
				base::EnableDebugBreaks(!base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_DEBUG_BREAK").empty());
			}
			~Attachment() { sigaction(SIGSEGV, &previousSegvAction, nullptr); }
			Attachment(const Attachment &) = delete;
			Attachment &operator=(const Attachment &) = delete;
		};

		Attachment attachment;
	}

	VisualStudioDebugOutput &DebugOutput()
	{
		return attachment.output;
	}
}
