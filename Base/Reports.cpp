/*
 * Holds the switches and the stream behind the report macros, and the functions those macros call.
 * The switches are atomic function-local statics, so reports work from any thread and already
 * during static initialisation.
 */
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Base/Debugger.h"
#include "Base/System.h"

#include <atomic>
#include <cstdlib>

namespace vanto::base
{
	namespace
	{
		// On while the libraries load; the entry point sets it from VANTO_DEBUG_BREAK.
		std::atomic<bool> &DebugBreakFlag()
		{
			static std::atomic<bool> flag{true};
			return flag;
		}

		std::atomic<bool> &DetailReportFlag()
		{
			static std::atomic<bool> flag{[] {
				const char *v = std::getenv("VANTO_VERBOSE");
				// Any non-empty value turns detail on, even "0".
				return v && *v;
			}()};
			return flag;
		}

		std::atomic<std::ostream *> &InfoStreamPointer()
		{
			static std::atomic<std::ostream *> stream{&std::cout};
			return stream;
		}

		class NullBuffer : public std::streambuf
		{
		protected:
			// Claims success for each character, so the stream never enters a failed state.
			int overflow(int c) override { return traits_type::not_eof(c); }
			std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
		};
	}

	void EnableDebugBreaks(bool enable)
	{
		DebugBreakFlag() = enable;
	}

	bool DebugBreaksEnabled()
	{
		return DebugBreakFlag();
	}

	void EnableDetailReports(bool enable)
	{
		DetailReportFlag() = enable;
	}

	bool DetailReportsEnabled()
	{
		return DetailReportFlag();
	}

	std::ostream &InfoStream()
	{
		return *InfoStreamPointer().load();
	}

	void SetInfoStream(std::ostream *stream)
	{
		InfoStreamPointer() = stream ? stream : &std::cout;
	}

	RuntimeError::RuntimeError(const std::string &message)
		: std::runtime_error(message)
	{
		// Printed on construction, so the message appears even when the exception is caught and
		// dropped.
		std::cerr << message << std::endl;
	}

	namespace detail
	{
		void BreakIfDebugging()
		{
			// The debugger check matters: a break that no debugger catches could end the program.
			if (DebugBreaksEnabled() && os::IsDebuggerPresent())
				os::DebugBreak();
		}

		std::ostream &NullStream()
		{
			static NullBuffer buffer;
			static std::ostream stream(&buffer);
			return stream;
		}

		void ReportResultCode(const char *file, int line, long code)
		{
			std::cerr << file << "(" << line << "): error B0001: V_CHECK error, return value is "
					  << os::ResultCodeText(code) << std::endl;
			BreakIfDebugging();
		}

		void ReportErrno(const char *file, int line, bool breaking)
		{
			// Copied first, because the output below may itself change errno.
			int e = errno;
			if (e == 0)
				return;
			std::cerr << file << "(" << line << "): warning B0001: ";
			if (breaking)
				std::cerr << "WARNING: errno==" << e << ": ";
			else
				std::cerr << "WARNING: errno!=0: ";
			std::cerr << os::ErrnoText(e, 99) << std::endl;
			if (breaking)
				BreakIfDebugging();
			// Cleared so that the next check does not report the same failure again.
			errno = 0;
		}
	}
}
