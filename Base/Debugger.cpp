/*
 * Sends each debugger call to its hook, or to the system layer when that hook is null. Hooks are
 * looked up at every call, so a replacement counts from the next one.
 */
#include "Base/Debugger.h"

namespace vanto::os
{
	namespace
	{
		DebuggerHooks &Hooks()
		{
			static DebuggerHooks hooks;
			return hooks;
		}
	}

	void SetDebuggerHooks(const DebuggerHooks &hooks)
	{
		Hooks() = hooks;
	}

	const DebuggerHooks &GetDebuggerHooks()
	{
		return Hooks();
	}

	bool IsDebuggerPresent()
	{
		if (Hooks().isDebuggerPresent)
			return Hooks().isDebuggerPresent();
		return system::DebuggerAttached();
	}

	void DebugBreak()
	{
		if (Hooks().debugBreak)
		{
			Hooks().debugBreak();
			return;
		}
		system::RaiseBreak();
	}

	void OutputDebugString(const char *text)
	{
		// Null text reaches neither hook nor system.
		if (!text)
			return;
		if (Hooks().outputDebugString)
		{
			Hooks().outputDebugString(text);
			return;
		}
		system::WriteToDebugger(text);
	}
}
