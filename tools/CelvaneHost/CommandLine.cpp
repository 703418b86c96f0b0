/*
 * Matches each argument against two tables supplied by the caller and stops at the first refusal,
 * whose text StatusBeforeRunning turns into an exit status.
 */
#include "tools/CelvaneHost/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace vanto::host
{
	bool ReadCommandLine(int argc, const char *const *argv, std::span<const FlagOption> flags, std::span<const ValuedOption> valued,
						 std::string &error, std::vector<std::string> *given)
	{
		for (int i = 1; i < argc; ++i)
		{
			const std::string option = argv[i];
			// Flags are searched first, so a name in both tables takes no value.
			auto flag = std::find_if(flags.begin(), flags.end(), [&](const FlagOption &f) { return option == f.name; });
			if (flag != flags.end())
			{
				*flag->setting = flag->value;
				continue;
			}
			auto match = std::find_if(valued.begin(), valued.end(), [&](const ValuedOption &v) { return option == v.name; });
			if (match == valued.end())
			{
				error = "unknown option '" + option + "'";
				return false;
			}
			if (i + 1 >= argc)
			{
				error = option + " needs a value";
				return false;
			}
			// The next argument is the value whatever it looks like, even another option's name.
			if (!match->take(argv[++i]))
				return false;
			if (given)
				given->push_back(option);
		}
		return true;
	}

	ValuedOption FileOption(const char *name, std::string &path, std::string &error)
	{
		// The closure holds references to path and error, so both must outlive the option.
		return {name, [name, &path, &error](const std::string &v)
				{
					path = v;
					if (v.empty())
						error = std::string(name) + " names no file";
					return !v.empty();
				}};
	}

	bool ParseCount(const std::string &text, int low, int high, int &value)
	{
		const char *end = text.data() + text.size();
		// The number is stored before the range test: "300" against 1 to 200 returns false yet
		// leaves 300 in value.
		auto [ptr, ec] = std::from_chars(text.data(), end, value);
		return ec == std::errc() && ptr == end && value >= low && value <= high;
	}

	std::optional<int> StatusBeforeRunning(const char *program, bool read, const std::string &error, bool help, const char *usage)
	{
		if (!read)
		{
			std::cerr << program << ": " << error << "\n" << usage;
			return 2;
		}
		if (help)
		{
			std::cout << usage;
			return 0;
		}
		return std::nullopt;
	}
}
