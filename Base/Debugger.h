#pragma once
// Debugger presence, breaks and debugger output: the POSIX stand-ins for the
// Win32 calls the engine reports through. Each call goes through a replaceable
// hook so tests can pretend a debugger is attached and count the breaks.

namespace vanto::posix
{
	struct DebuggerHooks
	{
		bool (*isDebuggerPresent)() = nullptr;	// null: read TracerPid from /proc/self/status
		void (*debugBreak)() = nullptr;			// null: raise SIGTRAP
		void (*outputDebugString)(const char *) = nullptr;	// null: write to the original standard error
	};

	// Installs hooks; a null member restores the built-in behaviour for that call.
	void SetDebuggerHooks(const DebuggerHooks &hooks);
	const DebuggerHooks &GetDebuggerHooks();

	bool IsDebuggerPresent();
	// Raises a breakpoint; callers check IsDebuggerPresent first, because an
	// unhandled SIGTRAP would end the process.
	void DebugBreak();
	void OutputDebugString(const char *text);
}
