/*
 * Checks environment variables, the working and executable folders, a process-wide texture switch,
 * a timer and destruction through a polymorphic base. The environment tests write real variables
 * of the test process and read them back through the same class. The folder test compares the
 * answers with what the standard library and the platform report.
 */
#include "Base/EnvironmentVariables.h"
#include "Base/PolymorphicBase.h"
#include "Base/Timer.h"

#include "Base/System.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace vanto::base;

TEST(EnvironmentVariables, GetAndSet)
{
	using E = EnvironmentVariables;
	vanto::os::WriteEnvironment("VANTO_TEST_UNSET", "");
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_UNSET"), "");
	EXPECT_EQ(E::GetVantoEnvironmentVariable(nullptr), "");
#ifdef _WIN32
	SetEnvironmentVariableW(L"VANTO_TEST_EMPTY", L"");
#else
	setenv("VANTO_TEST_EMPTY", "", 1);
#endif
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_EMPTY"), "");

	// A value of 1000 bytes must come back whole, both as the result of the set and from a later
	// get.
	std::string longValue(1000, 'v');
	EXPECT_EQ(E::SetVariable("VANTO_TEST_LONG", longValue), longValue);
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_LONG"), longValue);

	// UTF-8 beyond ASCII in both name and value. The last character takes four bytes, which is a
	// surrogate pair in the UTF-16 of Windows.
	const std::string name = "VANTO_T\xC3\x89ST", value = "caf\xC3\xA9 \xF0\x9F\x98\x80";
	E::SetVariable(name, value);
	EXPECT_EQ(E::GetVantoEnvironmentVariable(name.c_str()), value);

	// An empty value removes the variable.
	E::SetVariable("VANTO_TEST_LONG", "");
	// Only getenv can tell a removed variable from an empty one here, since the getter answers ""
	// for both.
	EXPECT_EQ(getenv("VANTO_TEST_LONG"), nullptr);
}

TEST(EnvironmentVariables, PrependToVariable)
{
	using E = EnvironmentVariables;
	// Search-path lists are separated as the system's own are.
#ifdef _WIN32
	const std::string separator = ";";
#else
	const std::string separator = ":";
#endif
	E::SetVariable("VANTO_TEST_LIST", "a");
	// The result has the form NAME=value, while the variable itself holds only the list.
	EXPECT_EQ(E::PrependToVariable("VANTO_TEST_LIST", "b"), "VANTO_TEST_LIST=b" + separator + "a");
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_LIST"), "b" + separator + "a");

	// Long old values are kept whole.
	std::string old(300, 'o');
	E::SetVariable("VANTO_TEST_LIST", old);
	E::PrependToVariable("VANTO_TEST_LIST", "n");
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_LIST"), "n" + separator + old);

	// An unset list gets no trailing separator (an empty entry would mean the current folder).
	E::SetVariable("VANTO_TEST_LIST", "");
	EXPECT_EQ(E::PrependToVariable("VANTO_TEST_LIST", "b"), "VANTO_TEST_LIST=b");
	EXPECT_EQ(E::GetVantoEnvironmentVariable("VANTO_TEST_LIST"), "b");
	E::SetVariable("VANTO_TEST_LIST", "");
}

TEST(EnvironmentVariables, Folders)
{
	// u8string holds char8_t, so its bytes are copied one by one into a plain string.
	std::u8string cwd = std::filesystem::current_path().u8string();
	EXPECT_EQ(EnvironmentVariables::GetWorkingDirectory(), std::string(cwd.begin(), cwd.end()));

#ifdef _WIN32
	char exe[4096];
	DWORD n = GetModuleFileNameA(nullptr, exe, sizeof(exe));
	ASSERT_GT(n, 0u);
	std::string path(exe, size_t(n));
	EXPECT_EQ(EnvironmentVariables::GetExecutableDirectory(), path.substr(0, path.find_last_of("/\\")));
#else
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	ASSERT_GT(n, 0);
	// readlink writes no terminating zero, so the length has to come from n.
	std::string path(exe, size_t(n));
	EXPECT_EQ(EnvironmentVariables::GetExecutableDirectory(), path.substr(0, path.rfind('/')));
#endif

	EXPECT_FALSE(GetUseExternalTextures());
	SetUseExternalTextures(true);
	EXPECT_TRUE(GetUseExternalTextures());
	// The switch is process-wide, so it goes back to the false it started with.
	SetUseExternalTextures(false);
}

TEST(Timer, MeasuresFromOneStart)
{
	Timer timer;
	float first = timer.UpdateTime();
	float second = timer.UpdateTime();
	// UpdateTime does not restart the clock, so both readings count from the same start. The total
	// still adds each of them: readings of 1 and 3 make 4.
	EXPECT_LE(first, second);
	EXPECT_FLOAT_EQ(timer.GetTotalTime(), first + second);
	EXPECT_EQ(timer.GetLastTime(), second);
	EXPECT_GE(timer.GetTime(), second);
	// GetTime only looks: it leaves the total as it was.
	EXPECT_FLOAT_EQ(timer.GetTotalTime(), first + second);

	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	float waited = timer.UpdateTimeAndRestart();
	// Times are in milliseconds; the bound of 29 leaves a little slack below the 30 slept.
	EXPECT_GE(waited, 29.0f);
	EXPECT_LT(timer.UpdateTime(), waited);
}

namespace
{
	struct Derived : PolymorphicBase
	{
		explicit Derived(bool &flag) : destroyed(flag) {}
		~Derived() override { destroyed = true; }
		// A reference to the test's own flag, so the result can be read after the object is gone.
		bool &destroyed;
	};
}

TEST(PolymorphicBase, DestroysThroughTheBase)
{
	bool destroyed = false;
	std::unique_ptr<PolymorphicBase> object = std::make_unique<Derived>(destroyed);
	object->PolymorphicHook();
	object.reset();
	EXPECT_TRUE(destroyed);
}
