#pragma once
// Test helpers: capture a standard stream, and count debugger breaks.
#include "Base/Debugger.h"

#include <iostream>
#include <sstream>
#include <string>

namespace vanto::test
{
	// How many times a text (a report line, say) occurs in captured output.
	inline int CountOf(const std::string &text, const std::string &what)
	{
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
			n++;
		return n;
	}

	// Redirects a stream into a string for the lifetime of the object.
	class StreamCapture
	{
	public:
		explicit StreamCapture(std::ostream &s) : stream(s), saved(s.rdbuf(captured.rdbuf())) {}
		~StreamCapture() { stream.rdbuf(saved); }
		std::string str() const { return captured.str(); }
		void clear() { captured.str(""); }

	private:
		std::ostream &stream;
		std::ostringstream captured;
		std::streambuf *saved;
	};

	// Pretends a debugger is attached (or not) and counts the breaks it sees.
	class FakeDebugger
	{
	public:
		explicit FakeDebugger(bool attached = true)
		{
			Attached() = attached;
			Breaks() = 0;
			os::DebuggerHooks hooks;
			hooks.isDebuggerPresent = [] { return Attached(); };
			hooks.debugBreak = [] { Breaks()++; };
			hooks.outputDebugString = [](const char *text) { Output() += text; };
			Output().clear();
			os::SetDebuggerHooks(hooks);
		}
		~FakeDebugger() { os::SetDebuggerHooks({}); }
		int breaks() const { return Breaks(); }
		const std::string &output() const { return Output(); }

	private:
		static bool &Attached() { static bool a = false; return a; }
		static int &Breaks() { static int n = 0; return n; }
		static std::string &Output() { static std::string s; return s; }
	};
}
