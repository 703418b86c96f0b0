/*
 * Matches each argument against the flags, then the valued options, then hands it to positional,
 * and stops at the first refusal. The option factories build take callbacks that hold references
 * to the caller's variables, so those must outlive the table. StatusBeforeRunning then turns the
 * outcome into an exit status, or into none when the program should go on.
 */
#include "tools/CommandLine/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vanto::host
{
	bool ReadCommandLine(int argc, const char *const *argv, std::span<const FlagOption> flags, std::span<const ValuedOption> valued,
						 std::string &error, std::vector<std::string> *given, const std::function<bool(const std::string &)> &positional)
	{
		for (int i = 1; i < argc; ++i)
		{
			const std::string option = argv[i];
			auto flag = std::find_if(flags.begin(), flags.end(), [&](const FlagOption &f) { return option == f.name; });
			if (flag != flags.end())
			{
				*flag->setting = flag->value;
				continue;
			}
			auto match = std::find_if(valued.begin(), valued.end(), [&](const ValuedOption &v) { return option == v.name; });
			if (match == valued.end())
			{
				if (positional && !option.starts_with('-'))
				{
					if (!positional(option))
						return false;
					continue;
				}
				error = "unknown option '" + option + "'";
				return false;
			}
			if (i + 1 >= argc)
			{
				error = option + " needs a value";
				return false;
			}
			// The next argument is the value whatever it looks like, even with a leading '-', and
			// ++i keeps it from being read as an option.
			if (!match->take(argv[++i]))
				return false;
			if (given)
				given->push_back(option);
		}
		return true;
	}

	ValuedOption FileOption(const char *name, std::string &path, std::string &error, const char *what)
	{
		return {name, [name, what, &path, &error](const std::string &v)
				{
					path = v;
					if (v.empty())
						error = std::string(name) + " names no " + what;
					return !v.empty();
				}};
	}

	ValuedOption SizeOption(const char *name, int &width, int &height, std::string &error)
	{
		return {name, [name, &width, &height, &error](const std::string &v)
				{
					const size_t x = v.find('x');
					// For "640x480" x is 3, which splits it into 640 and 480. When only the height
					// is refused, width has already been overwritten.
					if (x != std::string::npos && ParseCount(v.substr(0, x), 8, 4096, width) && ParseCount(v.substr(x + 1), 8, 4096, height))
						return true;
					error = std::string(name) + " wants WxH with sides from 8 to 4096, not '" + v + "'";
					return false;
				}};
	}

	bool ParseCount(const std::string &text, int low, int high, int &value)
	{
		const char *end = text.data() + text.size();
		auto [ptr, ec] = std::from_chars(text.data(), end, value);
		// from_chars stops at the first character it cannot use, so "12a" fails on ptr != end. A
		// number outside low to high is refused but has already been stored in value.
		return ec == std::errc() && ptr == end && value >= low && value <= high;
	}

	bool ParseNumber(const std::string &text, float &value)
	{
		const char *end = text.data() + text.size();
		auto [ptr, ec] = std::from_chars(text.data(), end, value);
		// from_chars also accepts "inf" and "nan", hence the finite test.
		return ec == std::errc() && ptr == end && std::isfinite(value);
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
			return OutputWritten(program) ? 0 : 1;
		}
		return std::nullopt;
	}

	bool OutputWritten(const char *program)
	{
		std::cout.flush();
		// errno is saved at once, before a later call can change it.
		const int failure = std::fflush(stdout) != 0 ? errno : 0;
		// ferror catches a write that failed earlier, which a last flush with nothing left to
		// write would not report.
		if (!failure && !std::ferror(stdout) && std::cout)
			return true;
		std::cerr << program << ": cannot write the output" << (failure ? std::string(": ") + std::strerror(failure) : "") << std::endl;
		return false;
	}
}
