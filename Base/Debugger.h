#pragma once
// Debugger presence, breaks and debugger output, the calls the engine reports
// through. Each call goes through a replaceable hook so tests can pretend a
// debugger is attached and count the breaks; without one it reaches the
// system layer (Base/Posix or Base/Win32).

namespace vanto::os
{
	struct DebuggerHooks
	{
		// null: TracerPid of /proc/self/status, or IsDebuggerPresent on Windows
		bool (*isDebuggerPresent)() = nullptr;
		// null: raise SIGTRAP, or DebugBreak on Windows
		void (*debugBreak)() = nullptr;
		// null: write to the original standard error, or OutputDebugStringW on Windows
		void (*outputDebugString)(const char *) = nullptr;
	};

	// Installs hooks; a null member restores the built-in behaviour for that call.
	void SetDebuggerHooks(const DebuggerHooks &hooks);
	const DebuggerHooks &GetDebuggerHooks();

	bool IsDebuggerPresent();
	// Raises a breakpoint; callers check IsDebuggerPresent first, because an
	// unhandled SIGTRAP would end the process.
	void DebugBreak();
	void OutputDebugString(const char *text);

	// The system layer's calls behind the hooks.
	namespace system
	{
		bool DebuggerAttached();
		void RaiseBreak();
		void WriteToDebugger(const char *text);
	}
}
