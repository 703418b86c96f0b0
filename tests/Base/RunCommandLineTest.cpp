#include "Base/RunCommandLine.h"
#include "Base/Process.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

using namespace vanto::base;
using vanto::test::StreamCapture;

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
		EXPECT_EQ(vanto::posix::SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(RunCommandLine, DeliversOutputInOrderedChunks)
{
	std::vector<std::string> chunks;
	bool ok = RunCommandLine("/bin/sh -c \"i=0; while [ $i -lt 1000 ]; do printf 0123456789; i=$((i+1)); done\"",
							 [&chunks](const std::string &chunk) { chunks.push_back(chunk); });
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
	EXPECT_TRUE(RunCommandLine("/bin/sh -c \"printf 'to out'; printf 'line\\nno end' >&2\"", nullptr));
	EXPECT_EQ(out.str(), "to out");
	EXPECT_EQ(err.str(), "line\nno end");
}

TEST(RunCommandLine, FailuresAreReportedAsFailures)
{
	struct Case
	{
		const char *command;
		const char *report;
	} cases[] = {
		{"/nonexistent/program --flag", "Error: Could not find the executable for /nonexistent/program --flag\n"},
		{"vanto-no-such-program-anywhere", "Error: Could not find the executable for vanto-no-such-program-anywhere\n"},
		{"", "Error: Could not find the executable for \n"},
		{"/bin/sh -c \"exit 3\"", "Error: exit code 3 from /bin/sh -c \"exit 3\"\n"},
		{"/bin/sh -c \"kill -9 $$\"", "Error: signal 9 ended /bin/sh -c \"kill -9 $$\"\n"},
	};
	for (const auto &c : cases)
	{
		StreamCapture err(std::cerr);
		EXPECT_FALSE(RunCommandLine(c.command, nullptr)) << c.command;
		std::string text = err.str();
		// One warning line that ends with the report.
		EXPECT_NE(text.find("): warning B0001: "), std::string::npos) << text;
		ASSERT_GE(text.size(), std::string(c.report).size());
		EXPECT_EQ(text.substr(text.size() - std::string(c.report).size()), c.report);
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
	}
}

TEST(RunCommandLine, SilentProgramTimesOutAndIsStopped)
{
	std::string output;
	StreamCapture err(std::cerr);
	EXPECT_FALSE(RunCommandLine("/bin/sh -c \"printf started; exec sleep 30\"",
								[&output](const std::string &chunk) { output += chunk; }, 300));
	EXPECT_EQ(output, "started");
	EXPECT_NE(err.str().find("no end and no output after 300 ms"), std::string::npos);
}
