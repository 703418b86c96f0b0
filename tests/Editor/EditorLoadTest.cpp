// What loading and unloading CelvaneUI does to the host process: the
// debug-break switch and the access-violation guard. Each case runs in a
// fresh child process, before any window exists.
#include "EditorHost.h"

#include "Base/Reports.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vanto;
using namespace vanto::test;

namespace
{
	void HostFaultHandler(int)
	{
		static const char text[] = "host handler\n";
		ssize_t written = write(STDERR_FILENO, text, sizeof(text) - 1);
		(void)written;
		_exit(3);
	}

	void InstallHostHandler()
	{
		struct sigaction action = {};
		action.sa_handler = HostFaultHandler;
		sigemptyset(&action.sa_mask);
		sigaction(SIGSEGV, &action, nullptr);
	}

	sighandler_t CurrentFaultHandler()
	{
		struct sigaction current = {};
		sigaction(SIGSEGV, nullptr, &current);
		return current.sa_handler;
	}

	// Loads, checks, unloads; exits 0 when every check held, else the number of the first that failed.
	[[noreturn]] void LoadAndUnload(const char *debugBreak, bool breaksBefore, bool expectBreaks)
	{
		if (debugBreak)
			setenv("VANTO_DEBUG_BREAK", debugBreak, 1);
		else
			unsetenv("VANTO_DEBUG_BREAK");
		base::EnableDebugBreaks(breaksBefore);
		InstallHostHandler();
		EditorLibrary editor;
		std::string error;
		if (!editor.Load(error))
			_exit(10);
		if (base::DebugBreaksEnabled() != expectBreaks)
			_exit(11);
		if (CurrentFaultHandler() == HostFaultHandler)
			_exit(12);
		editor.Unload();
		if (dlopen(VANTO_EDITOR_LIBRARY, RTLD_NOW | RTLD_NOLOAD))
			_exit(13);
		if (CurrentFaultHandler() != HostFaultHandler)
			_exit(14);
		_exit(0);
	}
}

namespace
{
	// Sets the host's handling of faults, loads the library and faults.
	[[noreturn]] void FaultWhileLoaded(void (*hostHandling)())
	{
		hostHandling();
		EditorLibrary editor;
		std::string error;
		if (!editor.Load(error))
			_exit(10);
		raise(SIGSEGV);
		_exit(0);
	}
}

class EditorLoad : public ::testing::Test
{
protected:
	void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EditorLoad, DebugBreaksFollowTheVariableAndTheFaultHandlerComesBackAtUnload)
{
	EXPECT_EXIT(LoadAndUnload("1", false, true), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(LoadAndUnload("", true, false), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(LoadAndUnload(nullptr, true, false), ::testing::ExitedWithCode(0), "");
}

// A fault while the library is loaded is reported and then handled as the
// host had chosen, never turned into an exception thrown from a signal handler.
TEST_F(EditorLoad, AFaultIsReportedAndHandedToTheHostsHandler)
{
	EXPECT_EXIT(FaultWhileLoaded(InstallHostHandler), ::testing::ExitedWithCode(3), "Access violation\nhost handler");
}

TEST_F(EditorLoad, AFaultWithoutAHostHandlerEndsTheProcessAsBefore)
{
	EXPECT_EXIT(FaultWhileLoaded([]() { signal(SIGSEGV, SIG_DFL); }), ::testing::KilledBySignal(SIGSEGV), "Access violation");
}
