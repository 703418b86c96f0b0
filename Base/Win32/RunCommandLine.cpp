/*
 * Runs a program without a window, passes on what it prints and returns true for exit code 0. Both
 * public overloads lead to Run, which gives the child the null device as input and one pipe each
 * for output and errors, then alternates between draining the pipes and waiting briefly for the
 * process. Everything, the callback included, happens on the calling thread, which stays blocked
 * until the program ends or has been silent for the timeout. The two pipes are drained in turn, so
 * the order between output and error text is not kept.
 */
#include "Base/RunCommandLine.h"
#include "Base/CommandLine.h"
#include "Base/Reports.h"
#include "Base/StringToWString.h"
#include "Base/System.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

namespace vanto::base
{
	namespace
	{
		// Anonymous pipes cannot be waited on: the pipes are looked at between
		// waits for the process of at most this long.
		constexpr DWORD kWaitSliceMilliseconds = 10;

		// Owns one Windows handle and closes it when it goes out of scope, so the many early
		// returns in Run need no cleanup. It cannot be copied, since two owners would close the
		// same handle twice.
		class Handle
		{
		public:
			Handle() = default;
			// CreateFileW reports failure as INVALID_HANDLE_VALUE and other calls as null; folding
			// both into null lets one bool test serve.
			explicit Handle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
			Handle(const Handle &) = delete;
			Handle &operator=(const Handle &) = delete;
			~Handle() { Close(); }
			HANDLE get() const { return handle; }
			// Closes what is held before a create call writes a new handle over it, which would
			// leak the old one.
			HANDLE *out() { Close(); return &handle; }
			explicit operator bool() const { return handle != nullptr; }
			void Close()
			{
				if (handle)
					CloseHandle(handle);
				handle = nullptr;
			}

		private:
			HANDLE handle = nullptr;
		};

		// A pipe whose write end the child inherits and whose read end stays here.
		struct Pipe
		{
			Handle read, write;
			bool Create()
			{
				SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
				if (!CreatePipe(read.out(), write.out(), &inherit, 4096))
					return false;
				// Both ends were created inheritable; the read end is taken back so that the child
				// gets no copy of it.
				return SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
			}
		};

		// Reads what the pipe holds now, in chunks of at most 4095 bytes.
		// Returns false once the pipe is closed at the child's end.
		bool Drain(Pipe &pipe, const CommandOutputCallback &callback, std::ostream &fallback, bool &readSomething)
		{
			// A pipe closed by an earlier call is passed over, so the loop in Run may go on
			// calling for both pipes after one has ended.
			if (!pipe.read)
				return false;
			char buffer[4096];
			for (;;)
			{
				DWORD available = 0;
				// Peeking returns at once. A plain read of an empty pipe would block until the
				// child writes, and the other pipe could fill up meanwhile and stall the child.
				if (!PeekNamedPipe(pipe.read.get(), nullptr, 0, nullptr, &available, nullptr))
				{
					pipe.read.Close();
					return false;
				}
				if (available == 0)
					return true;
				DWORD n = 0;
				// Asking for no more than is available keeps the read from waiting. If 5000 bytes
				// are there, they go out as chunks of 4095 and 905, so a chunk may end in the
				// middle of a line or of a UTF-8 character.
				if (!ReadFile(pipe.read.get(), buffer, std::min<DWORD>(available, sizeof(buffer) - 1), &n, nullptr) || n == 0)
				{
					pipe.read.Close();
					return false;
				}
				readSomething = true;
				std::string chunk(buffer, n);
				if (callback)
					callback(chunk);
				else
					fallback << chunk << std::flush;
			}
		}

		std::string LastErrorText()
		{
			return os::ResultCodeText(long(GetLastError()));
		}

		// command is the text that reports name the program by; commandLine
		// is what the process is started with.
		bool Run(const std::string &commandLine, const std::string &command, CommandOutputCallback outputCallback,
				 int timeoutMilliseconds)
		{
			if (os::SplitCommandLine(commandLine).empty())
			{
				VANTO_WARN << "Error: Could not find the executable for " << command << std::endl;
				return false;
			}
			Pipe output, error;
			SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
			// A child that reads its input gets the end of the file at once instead of waiting for
			// someone to type.
			Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
			if (!output.Create() || !error.Create() || !input)
			{
				VANTO_WARN << "Error message: " << LastErrorText() << std::endl;
				return false;
			}

			// Only these three handles reach the child, whatever else this
			// process has made inheritable on other threads.
			HANDLE inherited[] = {input.get(), output.write.get(), error.write.get()};
			SIZE_T attributeSize = 0;
			// This call is expected to fail: with no list given, it just reports the size needed.
			InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
			std::vector<char> attributeStorage(attributeSize);
			auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
			// The list points at the array of handles instead of copying it, so both the array and
			// the storage must outlive CreateProcessW. If the list cannot be made, the child is
			// started without it.
			bool haveList = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
							UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
													  sizeof(inherited), nullptr, nullptr);

			STARTUPINFOEXW startup{};
			startup.StartupInfo.cb = sizeof(startup);
			startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
			startup.StartupInfo.wShowWindow = SW_HIDE;
			startup.StartupInfo.hStdInput = input.get();
			startup.StartupInfo.hStdOutput = output.write.get();
			startup.StartupInfo.hStdError = error.write.get();
			if (haveList)
				startup.lpAttributeList = attributes;

			// The process creation may write into the command line.
			std::wstring wide = Utf8ToWString(commandLine);
			// A writable copy with its own terminator, as CreateProcessW requires.
			std::vector<wchar_t> line(wide.begin(), wide.end());
			line.push_back(0);
			PROCESS_INFORMATION process{};
			DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
			BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
										  &startup.StartupInfo, &process);
			if (haveList)
				DeleteProcThreadAttributeList(attributes);
			// The child holds its own copies now; the pipes end when it does.
			output.write.Close();
			error.write.Close();
			input.Close();
			if (!started)
			{
				VANTO_WARN << "Error: Could not find the executable for " << command << std::endl;
				return false;
			}
			Handle processHandle(process.hProcess), threadHandle(process.hThread);

			// Counts silence, not running time: a program that keeps printing may run for as long
			// as it likes.
			int silentMilliseconds = 0;
			bool ended = false;
			while (!ended)
			{
				bool readSomething = false;
				Drain(output, outputCallback, std::cout, readSomething);
				Drain(error, outputCallback, std::cerr, readSomething);
				// After a round with output the wait is 0, a mere poll, so a busy program is read
				// without pause; a quiet round sleeps for one slice.
				DWORD wait = WaitForSingleObject(processHandle.get(), readSomething ? 0 : kWaitSliceMilliseconds);
				if (wait == WAIT_FAILED)
				{
					VANTO_WARN << "Error message: " << LastErrorText() << std::endl;
					TerminateProcess(processHandle.get(), 1);
					return false;
				}
				ended = wait == WAIT_OBJECT_0;
				if (ended || readSomething)
				{
					silentMilliseconds = 0;
					continue;
				}
				// Counted in slices: a timeout of 25 ms is reached at the third silent one (10,
				// 20, 30), and a timeout of 0 at the first.
				silentMilliseconds += int(kWaitSliceMilliseconds);
				if (silentMilliseconds >= timeoutMilliseconds)
				{
					VANTO_WARN << "Error: no end and no output after " << timeoutMilliseconds << " ms, stopping " << command << std::endl;
					TerminateProcess(processHandle.get(), 1);
					// Termination is only requested by the call above; this waits until the
					// process is really gone.
					WaitForSingleObject(processHandle.get(), INFINITE);
					return false;
				}
			}
			// Whatever the program wrote just before it ended.
			bool ignored = false;
			// Drain returns on an empty pipe as well as on a closed one, so a silent grandchild
			// that still holds the write end cannot keep this waiting.
			Drain(output, outputCallback, std::cout, ignored);
			Drain(error, outputCallback, std::cerr, ignored);

			DWORD exitCode = 0;
			if (!GetExitCodeProcess(processHandle.get(), &exitCode))
			{
				VANTO_WARN << "Error message: " << LastErrorText() << std::endl;
				return false;
			}
			if (exitCode == 0)
				return true;
			VANTO_WARN << "Error: exit code " << exitCode << " from " << command << std::endl;
			return false;
		}
	}

	bool RunCommandLine(const char *commandLine, CommandOutputCallback outputCallback, int timeoutMilliseconds)
	{
		std::string command = commandLine ? commandLine : "";
		return Run(command, command, std::move(outputCallback), timeoutMilliseconds);
	}

	bool RunCommandLine(const std::vector<std::string> &arguments, CommandOutputCallback outputCallback, int timeoutMilliseconds)
	{
		std::string command;
		// This plain joining is for the reports; the process itself is started with the text from
		// JoinCommandLine.
		for (const std::string &a : arguments)
			command += (command.empty() ? "" : " ") + a;
		return Run(os::JoinCommandLine(arguments), command, std::move(outputCallback), timeoutMilliseconds);
	}
}
