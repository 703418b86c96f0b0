// The option-table reader of celvane-host, celvane-editor and celvane-demo:
// an argument that is no option goes to the program's positional taker, if
// it has one, and is an unknown option otherwise.
#include <gtest/gtest.h>

#include "tools/CommandLine/CommandLine.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
	struct ReadArguments
	{
		bool read = false;
		std::string error;
		bool flag = false;
		std::string file;
		std::vector<std::string> positionals;
	};

	// Reads "program" followed by args against one flag and one file option.
	ReadArguments ReadWithTables(std::vector<const char *> args, bool takesPositionals)
	{
		ReadArguments r;
		args.insert(args.begin(), "program");
		const vanto::host::FlagOption flags[] = {{"--flag", &r.flag, true}};
		const vanto::host::ValuedOption valued[] = {vanto::host::FileOption("--file", r.file, r.error)};
		std::function<bool(const std::string &)> positional;
		if (takesPositionals)
			positional = [&r](const std::string &v)
			{
				if (v == "refused")
				{
					r.error = "refused '" + v + "'";
					return false;
				}
				r.positionals.push_back(v);
				return true;
			};
		r.read = vanto::host::ReadCommandLine(int(args.size()), args.data(), flags, valued, r.error, nullptr, positional);
		return r;
	}
}

TEST(CommandLine, GivesArgumentsThatAreNoOptionToThePositionalTakerAlone)
{
	struct Case
	{
		std::vector<const char *> args;
		bool takesPositionals;
		bool read;
		std::string error;
		std::vector<std::string> positionals;
		std::string file;
	};
	const Case cases[] = {
		{{"a.seq", "--flag", "b.seq", ""}, true, true, "", {"a.seq", "b.seq", ""}, ""},
		// A value is its option's, whatever it looks like.
		{{"--file", "a.seq", "--file", "-x"}, true, true, "", {}, "-x"},
		{{"-x"}, true, false, "unknown option '-x'", {}, ""},
		{{"--other", "a.seq"}, true, false, "unknown option '--other'", {}, ""},
		{{"a.seq", "--file"}, true, false, "--file needs a value", {"a.seq"}, ""},
		// The taker's refusal ends the reading.
		{{"a.seq", "refused", "b.seq"}, true, false, "refused 'refused'", {"a.seq"}, ""},
		// Without a taker, as celvane-host and celvane-editor read theirs.
		{{"--flag", "a.seq"}, false, false, "unknown option 'a.seq'", {}, ""},
	};
	for (const Case &c : cases)
	{
		const std::string line = ::testing::PrintToString(c.args);
		const ReadArguments r = ReadWithTables(c.args, c.takesPositionals);
		EXPECT_EQ(r.read, c.read) << line;
		EXPECT_EQ(r.error, c.error) << line;
		EXPECT_EQ(r.positionals, c.positionals) << line;
		EXPECT_EQ(r.file, c.file) << line;
	}
}
