/*
 * Asks Windows whether a debugger is attached, raises a breakpoint and sends UTF-8 text to the
 * debugger as UTF-16.
 */
#include "Base/Debugger.h"
#include "Base/StringToWString.h"

#include <windows.h>

namespace vanto::os::system
{
	bool DebuggerAttached()
	{
		return ::IsDebuggerPresent() != FALSE;
	}

	void RaiseBreak()
	{
		::DebugBreak();
	}

	void WriteToDebugger(const char *text)
	{
		::OutputDebugStringW(base::Utf8ToWString(text).c_str());
	}
}
