#include "Base/RunCommandLine.h"
#include "Base/CommandLine.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace vanto::base;
using vanto::test::StreamCapture;

namespace
{
	// The test program of Base/Child, which writes, waits and exits as told.
	const std::string child = VANTO_TEST_CHILD;
}

TEST(RunCommandLine, SplitsCommandLinesLikeWindowsPrograms)
{
	using Args = std::vector<std::string>;
	struct Case
	{
		std::string line;
		Args arguments;
	} cases[] = {
		{"  ekt  -v\tfile.sfx ", {"ekt", "-v", "file.sfx"}},
		{"\"C:\\Program Files\\ekt.exe\" \"a b\" \"\"", {"C:\\Program Files\\ekt.exe", "a b", ""}},
		{"a\\\\b \\\"q\\\" x\\\\\\\"y", {"a\\\\b", "\"q\"", "x\\\"y"}},
		{"\"a\\\\\" b", {"a\\", "b"}},
		{"pre\"mid dle\"post", {"premid dlepost"}},
		{"\"say \"\"hi\"\"\"", {"say \"hi\""}},
		{"", {}},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(vanto::os::SplitCommandLine(c.line), c.arguments) << c.line;
		// Joined again, the arguments come back unchanged.
		EXPECT_EQ(vanto::os::SplitCommandLine(vanto::os::JoinCommandLine(c.arguments)), c.arguments) << c.line;
	}
	Args awkward = {"tail\\", "in \"quotes\"", "\\\"", "a\tb", ""};
	EXPECT_EQ(vanto::os::SplitCommandLine(vanto::os::JoinCommandLine(awkward)), awkward);
}

TEST(RunCommandLine, DeliversOutputInOrderedChunks)
{
	std::vector<std::string> chunks;
	bool ok = RunCommandLine((child + " out 10000").c_str(), [&chunks](const std::string &chunk) { chunks.push_back(chunk); });
	EXPECT_TRUE(ok);
	std::string all;
	for (const std::string &chunk : chunks)
	{
		EXPECT_LE(chunk.size(), 4095u);
		all += chunk;
	}
	std::string expected;
	for (int i = 0; i < 1000; i++)
		expected += "0123456789";
	EXPECT_EQ(all, expected);
}

TEST(RunCommandLine, WithoutCallbackWritesStreamsUnchanged)
{
	StreamCapture out(std::cout), err(std::cerr);
	EXPECT_TRUE(RunCommandLine((child + " print \"to out\" error \"line\\nno end\"").c_str(), nullptr));
	EXPECT_EQ(out.str(), "to out");
	EXPECT_EQ(err.str(), "line\nno end");
}

TEST(RunCommandLine, FailuresAreReportedAsFailures)
{
	struct Case
	{
		std::string command;
		std::string report;
	} cases[] = {
		{"/nonexistent/program --flag", "Error: Could not find the executable for /nonexistent/program --flag\n"},
		{"vanto-no-such-program-anywhere", "Error: Could not find the executable for vanto-no-such-program-anywhere\n"},
		{"", "Error: Could not find the executable for \n"},
		{child + " exit 3", "Error: exit code 3 from " + child + " exit 3\n"},
#ifndef _WIN32
		{"/bin/sh -c \"kill -9 $$\"", "Error: signal 9 ended /bin/sh -c \"kill -9 $$\"\n"},
#endif
	};
	for (const auto &c : cases)
	{
		StreamCapture err(std::cerr);
		EXPECT_FALSE(RunCommandLine(c.command.c_str(), nullptr)) << c.command;
		std::string text = err.str();
		// One warning line that ends with the report.
		EXPECT_NE(text.find("): warning B0001: "), std::string::npos) << text;
		ASSERT_GE(text.size(), c.report.size());
		EXPECT_EQ(text.substr(text.size() - c.report.size()), c.report);
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
	}
}

// The time-out leaves room for the start of the program: under Wine on a busy
// machine that alone took up to 1.2 s.
TEST(RunCommandLine, SilentProgramTimesOutAndIsStopped)
{
	std::string output;
	StreamCapture err(std::cerr);
	EXPECT_FALSE(RunCommandLine((child + " print started sleep 30000").c_str(),
								[&output](const std::string &chunk) { output += chunk; }, 2500));
	EXPECT_EQ(output, "started");
	EXPECT_NE(err.str().find("no end and no output after 2500 ms"), std::string::npos);
}

// A program whose path has blanks and non-ASCII letters, and arguments that
// need quoting, run from the separated arguments. The folder is this run's
// own: test programs of other builds share the temporary folder.
TEST(RunCommandLine, RunsProgramsByPathsThatNeedQuoting)
{
	std::filesystem::path name = u8"vanto run caf\u00e9 ";
	name += std::to_string(std::random_device{}());
	std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
	std::filesystem::create_directories(folder);
	std::filesystem::path copy = folder / std::filesystem::path(child).filename();
	std::filesystem::copy_file(child, copy, std::filesystem::copy_options::overwrite_existing);
	std::u8string program = copy.u8string();
	std::string output;
	EXPECT_TRUE(RunCommandLine({std::string(program.begin(), program.end()), "print", "a \"quoted\" \\ text"},
							   [&output](const std::string &chunk) { output += chunk; }));
	EXPECT_EQ(output, "a \"quoted\" \\ text");
	std::filesystem::remove_all(folder);
}
